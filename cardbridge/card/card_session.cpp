// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_session.h"

#include "lib_result.h"
#include "status_words.h"

namespace virel::card {

CardSession& cardSession() {
    // Never destroyed: the device stays connected until the process ends, with no PC/SC calls at exit.
    static CardSession* session = new CardSession;
    return *session;
}

ReaderHandle* firstReader() { return cardSession().firstReader.get(); }

ReaderHandle* chosenReader(uint32_t secondDevice) {
    return secondDevice != 0 ? cardSession().secondReader.get() : firstReader();
}

LibResult recordError(LibResult code, const ReaderHandle* reader) {
    if (code == code::Ok) {
        return code;
    }
    if (code == reader_code::StatusWord) {
        code = statusResult(CardCommand::Any, GetSW(reader)).value_or(code::UnexpectedStatus);
    }
    cardSession().lastError = static_cast<int32_t>(code);
    return code;
}

}  // namespace virel::card
