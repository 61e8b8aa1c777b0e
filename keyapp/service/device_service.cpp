// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_service.h"

#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/connection_flow.h"
#include "card_utils/group_list.h"
#include "card_utils/user_action.h"
#include "reader_connection/reader_connection.h"

namespace {

// The device call after its secret was verified, and its outcome for the user.
bool reportOutcome(CardContext& context, int64_t result, const QString& successMessage) {
    // The connection is closed on both paths, before the message is shown. On failure the reason
    // is read first, so the text is that of the failed device call and not of the disconnect.
    ReaderConnection& reader = context.reader;
    if (result != 0) {
        const QString reason = reader.readerGetError();
        reader.readerDisconnect();
        context.ui.showMessage(SharedText::titleError, reason, SharedText::buttonOk);
        return false;
    }
    reader.readerDisconnect();
    context.ui.showMessage(SharedText::titleMessage, successMessage, SharedText::buttonOk);
    return true;
}

}  // namespace

// Runs confirmation, then the erase password (ModeClear), then the wipe. Declining either step
// returns false with nothing changed.
bool wipeDevice(CardContext& context) {
    if (!confirmedAction(context.ui, QStringLiteral("Внимание! Все ключи и группы будут удалены. Расшифрование ранее "
                                                    "зашифрованных сообщений с помощью данного экземпляра ВИРЕЛ будет "
                                                    "невозможно!")))
        return false;
    if (!showPinValidate(context, false, PasMode::ModeClear, false)) return false;
    // The group list is emptied before the wipe is tried, so it is empty even when the device call
    // fails.
    ClearGroupList(context.groupList);
    const bool wiped =
        reportOutcome(context, context.reader.readerCleanCard(), QStringLiteral("Все данные с ВИРЕЛ удалены"));
    // Nothing verified before the wipe is to be trusted after it: the next operation asks again.
    if (wiped) context.reader.dropCachedSecrets();
    return wiped;
}

// The same flow as the wipe, but it verifies the PUK. The cached secrets are left as they are
// after the new key is made.
bool changeDsKey(CardContext& context) {
    if (!confirmedAction(context.ui, QStringLiteral("Внимание! Ключ ДС будет сменён. Расшифрование ранее "
                                                    "зашифрованных сообщений с помощью режима ДС будет невозможно!")))
        return false;
    if (!showPinValidate(context, false, PasMode::ModePUK, false)) return false;
    return reportOutcome(context, context.reader.readerGenDSKey(), QStringLiteral("Ключ ДС сменён"));
}
