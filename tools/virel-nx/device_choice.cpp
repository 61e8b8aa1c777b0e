// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_choice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "base/result_codes.h"
#include "exit_codes.h"
#include "reader_connection/reader_connection.h"
#include "terminal_interaction.h"

namespace {

// PC/SC's answers when no reader is attached at all (a USB token is a reader of its own), and when its service
// is not running.
constexpr uint32_t noReaders = 0x8010002E;
constexpr uint32_t noService = 0x8010001D;

// Shared with connectChosenDevice, so a busy token reads the same whether it was met while listing
// or while connecting.
const QString busyText = QStringLiteral("ВИРЕЛ занят другой программой. Закройте её и повторите команду.");
const QString noServiceText = QStringLiteral("Служба PC/SC (pcscd) не запущена: запустите её и повторите команду.");

QString notAttachedText(const QString& serial) {
    return QStringLiteral("Устройство ВИРЕЛ с серийным номером %1 не подключено.").arg(serial);
}

// The tokens attached; nothing when the readers could not be walked (reader.result tells why).
std::optional<QList<AttachedDevice>> attachedDevices(ReaderConnection& reader) {
    // A missing reader is turned into an empty list, so callers tell "no token attached" rather
    // than a failure. Any other failure stays empty-handed, with reader.result left for
    // reportListFailure.
    auto devices = reader.readerListDevices();
    if (!devices && static_cast<uint32_t>(reader.result) == noReaders) return QList<AttachedDevice>{};
    return devices;
}

// The readers could not be walked: the message, and the exit code.
int reportListFailure(const ReaderConnection& reader) {
    // The checks run in this order. Busy gives exitBusy. No service gives exitNoDevice. A channel
    // failure prints the reader's own error_message. Anything else prints the code in upper-case
    // hex, e.g. a result of 3054 prints 0xBEE, and gives exitFailed.
    if (reader.result == ResultCode::deviceBusy) {
        printError(busyText);
        return exitBusy;
    }
    if (static_cast<uint32_t>(reader.result) == noService) {
        printError(noServiceText);
        return exitNoDevice;
    }
    printError(reader.result == ReaderConnection::resultChannelFailure
                   ? reader.error_message
                   : QStringLiteral("Не удалось опросить считыватели: ошибка PC/SC 0x%1")
                         .arg(QString::number(static_cast<uint32_t>(reader.result), 16).toUpper()));
    return exitFailed;
}

// Two tokens A and B give "A, B"; an empty list gives an empty string.
QString serialsOf(const QList<AttachedDevice>& devices) {
    QStringList serials;
    for (const AttachedDevice& device : devices) serials << device.serial;
    return serials.join(QStringLiteral(", "));
}

// The attached serials are added only when some are attached. The exit code is exitNoDevice either
// way.
int refuseNotAttached(const QString& named, const QList<AttachedDevice>& attached) {
    printError(attached.isEmpty() ? notAttachedText(named)
                                  : notAttachedText(named) + QStringLiteral(" Подключены: ") + serialsOf(attached));
    return exitNoDevice;
}

}  // namespace

// Walking the readers can fail, which returns reportListFailure's code. No tokens gives "[]" with
// json and no output without it, both with exitSuccess. Only the text form escapes reader names
// for the terminal; JSON carries them as they came.
int listDevices(ReaderConnection& reader, FILE* results, bool json) {
    const auto devices = attachedDevices(reader);
    if (!devices) return reportListFailure(reader);
    QString shown;
    if (json) {
        QJsonArray list;
        for (const AttachedDevice& device : *devices)
            list.append(QJsonObject{{"reader", device.reader}, {"serial", device.serial}, {"version", device.version}});
        shown = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    } else {
        for (const AttachedDevice& device : *devices)
            shown += QStringLiteral("%1\t%2\t%3\n")
                         .arg(device.serial)
                         .arg(device.version)
                         .arg(escapedForTerminal(device.reader));
    }
    std::fputs(shown.toUtf8().constData(), results);
    return exitSuccess;
}

// The pattern is anchored and compiled once. "0123456789abcd" matches; 13 or 15 digits, or any
// non-hex character, do not.
bool isSerialNumber(const QString& text) {
    static const QRegularExpression serialNumber(QStringLiteral("^[0-9A-Fa-f]{14}$"));
    return serialNumber.match(text).hasMatch();
}

// A busy token lets the command go on unchecked. Other listing failures end it with
// reportListFailure's code. Serials compare without case, so "abc…" matches an attached "ABC…".
std::optional<int> namedDeviceAttached(ReaderConnection& reader, const QString& named) {
    const auto devices = attachedDevices(reader);
    // A token that another program holds cannot be looked into; one named is still taken only by its serial number.
    if (!devices && reader.result == ResultCode::deviceBusy) return std::nullopt;
    if (!devices) return reportListFailure(reader);
    if (std::none_of(devices->begin(), devices->end(), [&](const AttachedDevice& device) {
            return device.serial.compare(named, Qt::CaseInsensitive) == 0;
        })) {
        return refuseNotAttached(named, *devices);
    }
    return std::nullopt;
}

// Held to the named serial first; empty means no name.
std::optional<int> connectChosenDevice(ReaderConnection& reader, Interaction& ui, const QString& named,
                                       bool personAsked) {
    reader.keepToDevice(named);
    const int64_t connected = reader.readerConnect(ui);
    if (connected == ResultCode::ok) {
        // After a successful connect the reader is held to the serial that actually answered. An
        // unnamed choice thus stays fixed for the rest of the command.
        reader.keepToDevice(reader.current_card_sn);
        return std::nullopt;
    }
    if (connected == ResultCode::deviceBusy) {
        printError(busyText);
        return exitBusy;
    }
    if (static_cast<uint32_t>(connected) == noService) {
        printError(noServiceText);
        return exitNoDevice;
    }
    // Serials are listed only when a fresh listing succeeds and shows more than one token;
    // otherwise the generic text is used. Both end with exitUsage.
    if (connected == ResultCode::severalDevices) {
        // Only the refusal lists them: the tokens' serial numbers are asked for once more, nothing else.
        const auto devices = attachedDevices(reader);
        printError(devices && devices->size() > 1
                       ? QStringLiteral("Подключено несколько устройств ВИРЕЛ: %1. Укажите нужное: --serial НОМЕР")
                             .arg(serialsOf(*devices))
                       : QStringLiteral("Подключено несколько устройств ВИРЕЛ. Укажите нужное: --serial НОМЕР"));
        return exitUsage;
    }
    if (connected == ReaderConnection::resultChannelFailure) {
        printError(reader.error_message);
        return exitFailed;
    }
    // A named token that could not be reached is refused with the attached serials. A failed
    // listing counts as none attached.
    if (!named.isEmpty()) return refuseNotAttached(named, attachedDevices(reader).value_or(QList<AttachedDevice>{}));
    // Nothing attached, and the command will ask the person itself, so it goes on.
    if (personAsked) return std::nullopt;
    printError(QStringLiteral("ВИРЕЛ не найден. Подключите устройство ВИРЕЛ и повторите команду."));
    return exitNoDevice;
}
