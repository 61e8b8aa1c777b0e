// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_operations.h"

#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/connection_flow.h"
#include "copy_text/copy_text.h"
#include "group_input.h"
#include "reader_connection/reader_connection.h"

namespace {

using SharedText::buttonOk;
using SharedText::titleError;

// Shown before the device's text in the closing message, after it has gone to the clipboard.
const QString requestSent = QStringLiteral(
    "Нижеприведенные данные необходимо отправить Администратору группы, в которую Вы хотите вступить. Данные "
    "автоматически скопированы в буфер обмена. \r\n\r\nДанные для отправки:\r\n");
const QString invitationSent = QStringLiteral(
    "Нижеприведенные данные необходимо отправить пользователю, приславшему запрос на вступление в группу. Данные "
    "автоматически скопированы в буфер обмена. \r\n\r\nДанные для отправки:\r\n");

// Connects and presents the PIN; when that fails the operation ends without a message.
bool connected(CardContext& context) {
    // On failure the device is disconnected and no message is shown here.
    if (checkAndReconnectReader(context)) return true;
    context.reader.readerDisconnect();
    return false;
}

// Closes the progress, disconnects and shows the device's error text.
bool failed(CardContext& context) {
    // The error text is taken while the failed connection is still open, before readerDisconnect.
    ReaderConnection& reader = context.reader;
    context.ui.closeProgress();
    const QString reason = reader.readerGetError();
    reader.readerDisconnect();
    context.ui.showMessage(titleError, reason, buttonOk);
    // Returns false so callers can end with "return failed(context)".
    return false;
}

void finish(CardContext& context) {
    context.ui.closeProgress();
    context.reader.readerDisconnect();
}

// changeGroup treats any non-zero result as failure. A value outside the listed modes returns
// resultChannelFailure and so fails.
int64_t callDevice(ReaderConnection& reader, const GroupChange& change) {
    switch (change.mode) {
        case GroupChangeMode::createGroup:
            return reader.readerCreateGroup(change.name, change.passPhrase);
        case GroupChangeMode::renameGroup:
            // Passes the old name first, then the new one.
            return reader.readerRenameGroup(change.groupName, change.name);
        case GroupChangeMode::deleteGroup:
            return reader.readerDeleteGroup(change.groupName);
        case GroupChangeMode::changePasGroup:
            return reader.readerChangePasPhrGroup(change.groupName, change.passPhrase);
    }
    return ReaderConnection::resultChannelFailure;
}

// The list follows what the device did, without reading it again.
void applyChange(QList<GroupRecord>& groupList, const GroupChange& change) {
    // createGroup appends the new group as this device's own whatever the position. Rename and
    // delete skip an out-of-range position. Deleting position 1 of 3 removes the second line, and
    // the third moves up.
    const bool selected = change.position >= 0 && change.position < groupList.size();
    switch (change.mode) {
        case GroupChangeMode::createGroup:
            groupList.append(GroupRecord{change.name, true});
            break;
        case GroupChangeMode::renameGroup:
            if (selected) groupList[change.position].groupName = change.name;
            break;
        case GroupChangeMode::deleteGroup:
            if (selected) groupList.removeAt(change.position);
            break;
        case GroupChangeMode::changePasGroup:
            break;
    }
}

// The request or invitation the device made, empty on failure.
QString makeExchangeText(ReaderConnection& reader, const GroupInvite& invite, const QString& data) {
    // A request needs only the pass phrase. An invitation uses the selected group's name and the
    // pasted request.
    if (invite.mode == GroupInviteMode::createRequest) return reader.readerCreateRequestForGroup(invite.passPhrase);
    return reader.readerCreateInviteForGroup(invite.groupName, data);
}

}  // namespace

// The cached list is updated only after the device reports success. A failure leaves it as it was
// and shows the device's error.
bool changeGroup(CardContext& context, const GroupChange& change) {
    if (!connected(context)) return false;
    context.ui.openProgress(SharedText::operationInProgress);
    if (callDevice(context.reader, change) != 0) return failed(context);
    applyChange(context.groupList, change);
    finish(context);
    return true;
}

bool createInvite(CardContext& context, CopyText& clipboard, const GroupInvite& invite) {
    // What the dialog let through is hexadecimal; anything else goes as it is and the device refuses it.
    const QString data = pastedGroupData(invite.data).value_or(invite.data);
    if (!connected(context)) return false;
    ReaderConnection& reader = context.reader;
    context.ui.openProgress(SharedText::operationInProgress);
    if (invite.mode == GroupInviteMode::acceptInvite) {
        if (reader.readerAcceptInviteForGroup(invite.groupName, invite.passPhrase, data) != 0) return failed(context);
        // A joined group is added as not this device's own. There is no text to copy or show.
        context.groupList.append(GroupRecord{invite.groupName, false});
        finish(context);
        return true;
    }
    const QString made = makeExchangeText(reader, invite, data);
    // An empty result counts as failure and shows the device's error.
    if (made.isEmpty()) return failed(context);
    // The progress is closed and the device disconnected before the message waits for the user.
    finish(context);
    clipboard.setCopyText(made);
    const QString& note = invite.mode == GroupInviteMode::createRequest ? requestSent : invitationSent;
    // The message repeats the text now on the clipboard after the note.
    context.ui.showMessage(SharedText::titleMessage, note + made, buttonOk);
    return true;
}

QString deleteQuestion(const QString& groupName) {
    // Built from the selected group's name, for the delete dialog's only content.
    return QStringLiteral("Вы действительно хотите удалить группу ") + groupName + QLatin1Char('?');
}
