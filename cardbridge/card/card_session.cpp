#include "card_session.h"

#include "lib_result.h"

namespace virel::card {

namespace {
constexpr uint16_t SwSecurityNotSatisfied = 0x6982;
constexpr uint16_t SwDecryptionRefused = 0x63C0;
constexpr uint16_t SwKeyDamaged = 0x6A83;
}  // namespace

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
        switch (GetSW(reader)) {
            case SwSecurityNotSatisfied:
                code = code::AccessDenied;
                break;
            case SwDecryptionRefused:
                code = code::DecryptionRefused;
                break;
            case SwKeyDamaged:
                code = code::KeyDamaged;
                break;
            default:
                code = code::UnexpectedStatus;
                break;
        }
    }
    cardSession().lastError = static_cast<int32_t>(code);
    return code;
}

}  // namespace virel::card
