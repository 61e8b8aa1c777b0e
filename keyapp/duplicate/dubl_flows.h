// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include "base/card_context.h"
#include "base/secret_text.h"
#include "card_utils/group_list.h"

namespace hostkit {
class BinaryMessenger;
}

// The group that binds the reserve device to the main one while a backup is made and restored.
inline const QString backupGroupName = QStringLiteral("^@_dmvg_caaay_itnygib!_");

// The notepad's stored copy read from, or written as the only notepad into, the device behind a client whose PIN is
// presented; 0 on success.
using NotepadCopyRead = std::function<int64_t(QByteArray& bytes, ReaderConnection& client)>;
using NotepadCopyWrite = std::function<int64_t(const QByteArray& bytes, ReaderConnection& client)>;
// The notepad's routines: the duplicate carries the notepad, which belongs to another part of the application.
struct NotepadCopy {
    NotepadCopyRead read;
    NotepadCopyWrite write;
};

// Shows the text that asks the user to attach a device and waits: true to try the device now, false when the user
// gave up. problem() tells, without showing anything, why the attached devices cannot be taken now (nothing when they
// can); a wait without a person at hand polls it.
using WaitForDevice = std::function<bool(const QString& text, const std::function<std::optional<QString>()>& problem)>;

// What a step does with the token it took: makes the backup request on it, copies from it, or wipes it and writes
// the copy into it.
enum class DublRole { Request, Source, Target };

// What the duplicate and backup flows work with. Each flow makes a reader client of its own on the messenger: the
// flows swap devices, and the application's own client stays with the device it knows.
struct DublContext {
    Interaction& ui;
    PlatformServices& platform;
    hostkit::BinaryMessenger* messenger;
    // The application's group list cache: other devices were connected, so every flow empties it.
    QList<GroupRecord>& groupList;
    NotepadCopy notepad;
    std::function<void(const QString& text)> copyToClipboard;
    // Empty: the message dialog with "ОК" and "Отмена".
    WaitForDevice waitForDevice;
    Pause pause = waitKeepingUiAlive;
    // The tokens the steps take, by serial number; empty: the only token attached, as each prompt asks. A named
    // token is taken while others are attached too, and with no prompt while it is there. wantedSerial names the
    // duplicate's source and the token of each backup step, wantedTargetSerial the duplicate's target.
    QString wantedSerial{};
    QString wantedTargetSerial{};
    // Told the serial number of the token a step took, before the step sends it anything; may be empty.
    std::function<void(DublRole role, const QString& serialNumber)> deviceTaken{};
    // What ended the last flow, as a result code: the last failure its reader client reported
    // (ReaderConnection::lastReportedFailure), or the busy token it waited for; 0 for none. The client is gone by the
    // time a front end asks what kind of failure it was.
    int64_t lastReportedFailure = 0;
};

// A failure of a flow: its text is shown to the user as it is.
class DublFailure : public std::runtime_error {
public:
    explicit DublFailure(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Texts encrypted on the source that a true copy decrypts: one in DS mode, one in each of the source's groups.
struct CopyProbe {
    QString plain;
    QString dsCipher;
    QList<QPair<QString, QString>> groupCiphers;  // group name, cipher text
};

// What the main device gave in step one.
struct DublSource {
    QString duplicationData;  // a direct duplicate: the duplication data as hexadecimal text
    QByteArray notepadCopy;   // a direct duplicate: the notepad's stored copy, empty when it never stored one
    QString backupFile;       // a backup: the finished backup file in the working directory
    QString invitation;       // a backup: the invitation as hexadecimal text
    QString sourceSerial;
    CopyProbe probe;  // a direct duplicate
};

// Asks for exactly one device and connects client to it, at most 20 times: each failed try shows the prompt again
// with the reason above it. A client kept to a serial number (keepToDevice) takes that device whatever else is
// attached, and asks only while it is absent. refusedSerial: a device with this serial number is not taken. False
// when the user gave up or all tries failed.
bool ConnectForDubl(DublContext& context, ReaderConnection& client, const QString& prompt, bool isRepeat = false,
                    const QString& refusedSerial = {});

// Backup step 1, on the reserve device: the request as hexadecimal text.
QString CreateDublRequest(DublContext& context, const SecretText& passPhrase, const SecretText& pin);

// Direct duplicate step 1 (isDubl) or backup step 2, on the main device. A duplicate ignores the pass phrase and
// the request.
DublSource AcceptDublRequest(DublContext& context, const SecretText& passPhrase, const QString& request,
                             const SecretText& sourcePuk, const SecretText& sourcePin, bool isDubl);

// Direct duplicate step 2 (isDubl, with the source's serial number, which is refused, and its probe) or backup
// step 3 (with the encrypted body), on the target device, which it wipes and writes. Answers the number of groups
// that were shown to decrypt on the target besides DS mode.
int PerformDubl(DublContext& context, const SecretText& passPhrase, const QString& invitation,
                const QString& duplicationData, const QByteArray& notepadOrBody, const SecretText& targetPuk,
                const SecretText& targetPin, bool isDubl, const DublSource* source = nullptr);

// The line a success message ends with: what was shown to decrypt on the duplicate (isDubl) or the reserve device.
QString verifiedCopyText(int groups, bool isDubl);
