// SPDX-License-Identifier: GPL-3.0-or-later
#include "start_sequence.h"

#include "base/interaction.h"
#include "base/result_codes.h"
#include "base/texts.h"
#include "connection_flow.h"
#include "group_list.h"
#include "reader_connection/reader_connection.h"

namespace {

// Milliseconds paused after the progress dialog opens and before readerInit starts.
constexpr int progressSettleMs = 200;

using SharedText::titleMessage;

// openPukChangePage returns once that page closes, so the start then goes on to the PIN prompt
// whichever way the user answered.
void warnAboutFactoryPuk(CardContext& context, StartScreen& screen) {
    const QString answer =
        context.ui.showMessage(titleMessage, QStringLiteral("Установлено значение PUK по умолчанию! Смените PUK!"),
                               SharedText::changePuk, SharedText::buttonCancel);
    if (answer == Interaction::answerOk) screen.openPukChangePage();
}

void askPinAndOpenMainPage(CardContext& context, StartScreen& screen) {
    // The reader is disconnected whatever showPinValidate reports; the main page opens only when
    // it reports true.
    const bool verified = showPinValidate(context);
    context.reader.readerDisconnect();
    if (verified) screen.openMainPage();
}

}  // namespace

void startAppl(CardContext& context, StartScreen& screen) {
    ReaderConnection& reader = context.reader;
    requestBluetoothPermission(context);
    context.ui.openProgress(QStringLiteral("Подключение..."));
    context.pause(progressSettleMs);
    // A nonzero init result skips readerConnect below and is itself taken as the connection
    // result.
    const int64_t init = reader.readerInit();

    // Asks until exactly one device is found; any answer but OK closes the progress and ends the
    // start with no status text.
    while (!reader.readerCheckOneVirel()) {
        const QString answer =
            context.ui.showMessage(titleMessage, QStringLiteral("Подключите ровно одно устройство ВИРЕЛ и нажмите ОК"),
                                   SharedText::buttonOk, SharedText::buttonCancel);
        if (answer != Interaction::answerOk) {
            context.ui.closeProgress();
            return;
        }
    }

    // Example: init 0 takes readerConnect's result; init 5 stays 5 and leads to the failure status
    // below.
    const int64_t connected = init == 0 ? reader.readerConnect(context.ui) : init;
    ClearGroupList(context.groupList);
    // Read before the progress closes, even after a failed connection; it is used only when
    // connected is 0.
    const bool factoryPuk = reader.readerGetDefPUKFlag();
    context.ui.closeProgress();

    if (connected != 0) {
        screen.setStatusText(QStringLiteral(
            "Не удалось подключиться к ВИРЕЛ. \r\nПереподключите устройство ВИРЕЛ и нажмите кнопку 'Старт'"));
        return;
    }
    // The factory-PUK warning always comes before the PIN prompt.
    if (factoryPuk) warnAboutFactoryPuk(context, screen);
    askPinAndOpenMainPage(context, screen);
}

void startApplNFC(CardContext& context, StartScreen& screen) {
    ReaderConnection& reader = context.reader;
    // The NFC start asks for no permission, opens no progress and does not count devices.
    int64_t connected = reader.readerConnect(context.ui);
    bool factoryPuk = false;
    if (connected == 0) {
        const int64_t version = reader.GetCardVer();
        factoryPuk = reader.readerGetDefPUKFlag();
        // Cards up to lastOldVersion get their buffer repaired, and the repair's result replaces
        // the connection result, so a failed repair is reported as a failed connection.
        if (version <= lastOldVersion) connected = reader.readerRepareTracBuf();
        ClearGroupList(context.groupList);
    }
    // Disconnected on both paths before any status or dialog is shown.
    reader.readerDisconnect();

    if (connected != 0) {
        screen.setStatusText(QStringLiteral(
            "Не удалось подключиться к ВИРЕЛ. \r\nПереподключите устройство ВИРЕЛ и попробуйте еще раз."));
        return;
    }
    if (factoryPuk) warnAboutFactoryPuk(context, screen);
    askPinAndOpenMainPage(context, screen);
}
