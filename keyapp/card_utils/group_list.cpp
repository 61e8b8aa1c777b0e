// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_list.h"

#include "base/device_changes.h"
#include "base/interaction.h"
#include "base/texts.h"
#include "connection_flow.h"
#include "reader_connection/reader_connection.h"

namespace {

// The device marks the groups it administers with a status character of code 1.
constexpr char16_t adminStatus = 1;

}  // namespace

bool GetGroupList(CardContext& context) {
    ReaderConnection& reader = context.reader;
    const QString& title = SharedText::titleError;
    const QString& ok = SharedText::buttonOk;
    // The default askPin is true, so the PIN is verified, or prompted for, before the list is
    // read.
    if (!checkAndReconnectReader(context)) {
        context.ui.showMessage(title,
                               QStringLiteral("Не удалось соединиться с устройством ВИРЕЛ и считать список групп. "
                                              "\r\nПопробуйте перезапустить приложение."),
                               ok);
        reader.readerDisconnect();
        return false;
    }
    // A filled cache is answered as it is. It is trusted as the current token's list because
    // tieGroupListToDevice empties it when the serial number changes.
    if (!context.groupList.isEmpty()) {
        reader.readerDisconnect();
        return true;
    }

    const QStringList entries = reader.readerGetGroupList();
    ClearGroupList(context.groupList);
    // An empty list whose error text is "OK" is taken as a token with no groups. The function then
    // returns true with an empty cache.
    if (entries.isEmpty()) {
        const QString reason = reader.readerGetError();
        if (reason != QLatin1String("OK")) {
            context.ui.showMessage(title, QStringLiteral("Не удалось считать список групп. \r\n") + reason, ok);
            reader.readerDisconnect();
            return false;
        }
    }
    for (const QString& entry : entries) {
        // Empty entries are skipped because the status character at index 0 has to exist.
        if (entry.isEmpty()) continue;
        // For example, an entry of code 1 followed by "Sales" becomes "Sales" marked as
        // administered. Any other leading character gives a group that is not administered.
        context.groupList.append(GroupRecord{entry.mid(1), entry.at(0).unicode() == adminStatus});
    }
    reader.readerDisconnect();
    return true;
}

bool RereadGroupList(CardContext& context) {
    // Without a cached PIN, the cache is left untouched and nothing is read.
    if (!context.reader.isPinCached()) return false;
    ClearGroupList(context.groupList);
    GetGroupList(context);
    return true;
}

void ClearGroupList(QList<GroupRecord>& groupList) { groupList.clear(); }

void tieGroupListToDevice(ReaderConnection& reader, QList<GroupRecord>& groupList, DeviceChanges* changes) {
    // The handler keeps references to reader and groupList, so both must outlive the reader's use
    // of the handler.
    reader.setDeviceChangedHandler([&reader, &groupList, changes] {
        ClearGroupList(groupList);
        // When changes is null, the cache is emptied but no signal is sent.
        if (changes) emit changes->deviceChanged(reader.current_card_sn);
    });
}
