// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "base/pas_mode.h"
#include "base/pause.h"
#include "base/secret_text.h"
#include "hostkit/channel_client.h"
#include "hostkit/encodable_value.h"

class Interaction;

// One token attached to a reader, as the device channel lists it.
struct AttachedDevice {
    QString reader;
    QString serial;
    int version = 0;
};

// The application's only door to the device: one call on the device channel per operation, plus the cached PIN,
// notepad password and the identity of the connected device.
//
// A call that fails on the channel itself stores "Ошибка вызова нативной функции <name>: <code>." and answers -1,
// an empty text, an empty list or false. An answer of the wrong kind throws std::runtime_error.
class ReaderConnection {
public:
    // Codes the client gives itself besides the device library's.
    static constexpr int64_t resultChannelFailure = -1;
    static constexpr int64_t resultEmptyAnswer = 1;
    static constexpr int resultNfcCancelled = 100;

    ReaderConnection(hostkit::BinaryMessenger* messenger, Pause pause = waitKeepingUiAlive);
    ~ReaderConnection();
    ReaderConnection(const ReaderConnection&) = delete;
    ReaderConnection& operator=(const ReaderConnection&) = delete;

    // Runs whenever the connected device's serial number changes (the group list cache belongs to one device).
    void setDeviceChangedHandler(std::function<void()> handler);

    // Which token a connection takes. By default the one in use (current_card_sn) while it is attached, and when it
    // is gone the only token attached in its place; several others attached are refused (124), never guessed
    // between. Kept to a serial number, only that token: absent, a connection answers 141. An empty serial
    // ends the keeping.
    void keepToDevice(const QString& serialNumber);
    const QString& keptDevice() const { return m_keptSerial; }

    // From now on the reader of the token whose secrets are cached is watched: when its card leaves, the secrets
    // are wiped at once and cardLeft runs. Needs the Qt event loop of the application's thread.
    void watchCachedDevice(std::function<void()> cardLeft = {});

    // Back to the state of a new client: every cached secret wiped, no device known. Pages keep referring to this
    // client, so it is reset in place rather than replaced.
    void forget();
    // Wipes the cached PIN and notepad password; the next operation asks for them again.
    void dropCachedSecrets();

    QString last_cached_card_sn;
    QString current_card_sn;
    int64_t current_card_ver = 0;
    QString error_message;
    int64_t result = resultChannelFailure;
    bool isNFC = false;

    // The code of the last failure whose text readerGetError gave, 0 before any: what the user was told went
    // wrong, kept past later calls, so a front end can tell the kind of failure that ended an operation.
    int64_t lastReportedFailure() const { return m_lastReportedFailure; }

    bool isPinCached() const;
    bool isPinNoteCached() const;

    // The eight fields, secrets included: only for a worker copy kept in memory, never for storage.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject& json);

    int64_t readerInit();
    int64_t readerConnect(Interaction& ui, bool skipGetSN = false);
    int64_t connectNFC(Interaction& ui);
    int64_t readerCheck();
    void readerDisconnect();
    QString readerGetError();

    int64_t readerVerifyPin(const SecretText& pin, bool useCache = false);
    int64_t readerVerifyNotePas(const SecretText& password, bool useCache = false);
    int64_t readerVerifyPUK(const SecretText& puk);
    int64_t readerVerifyClear(const SecretText& password);
    // The tries the secret has left before the user types it: 0 when blocked, -1 when unknown (already verified, no
    // device, or any failure). Never throws: the count is advice and a prompt must open without it.
    int readerGetTriesLeft(PasMode mode);
    int64_t readerChangePin(const SecretText& pin, const SecretText& newPin);
    int64_t readerUnblockPin(const SecretText& puk, const SecretText& newPin);
    int64_t readerChangePuk(const SecretText& puk, const SecretText& newPuk);
    int64_t readerChangeClearPas(const SecretText& password, const SecretText& newPassword);
    int64_t readerChangeNotePas(const SecretText& password, const SecretText& newPassword);
    int64_t readerUnblockNotePas(const SecretText& puk, const SecretText& newPassword);

    bool readerGetDefPUKFlag();
    // The chip's identification as hexadecimal text; empty when it cannot be read.
    QString readerGetChipId();
    // The chip's name from its identification (the text of its tag 80, as "ST23L80"); the identification in
    // hexadecimal when it carries no name; empty when it cannot be read.
    QString readerGetChipName();
    int64_t readerGetCardVer();
    int64_t GetCardVer();

    QString readerEncryptMes(const QString& message, int mode, const SecretText& pasPhr, const QString& groupName);
    QString readerDecryptMes(const QString& cipherText, int mode, const SecretText& pasPhr, const QString& groupName);
    // A file chunk is lent to the plug-in for the call, never copied (a fast-mode chunk is 10 MiB): the caller's
    // bytes stay as they are, and the caller wipes them when they held plain data.
    int64_t readerEncryptFile(const QByteArray& chunk, const QString& dstFile, int mode, const SecretText& pasPhr,
                              const QString& groupName, int flag, const QByteArray* fileHeader = nullptr);
    int64_t readerDecryptFile(const QByteArray& chunk, const QString& dstFile, int mode, const SecretText& pasPhr,
                              const QString& groupName, int flag);
    int64_t readerEncryptFile(std::span<const uint8_t> chunk, const QString& dstFile, int mode,
                              const SecretText& pasPhr, const QString& groupName, int flag,
                              const QByteArray* fileHeader = nullptr);
    int64_t readerDecryptFile(std::span<const uint8_t> chunk, const QString& dstFile, int mode,
                              const SecretText& pasPhr, const QString& groupName, int flag);

    QStringList readerGetGroupList();
    int64_t readerCreateGroup(const QString& groupName, const SecretText& pasPhr);
    int64_t readerRenameGroup(const QString& groupName, const QString& newGroupName);
    int64_t readerDeleteGroup(const QString& groupName);
    int64_t readerChangePasPhrGroup(const QString& groupName, const SecretText& pasPhr);
    QString readerCreateRequestForGroup(const SecretText& pasPhr);
    QString readerCreateInviteForGroup(const QString& groupName, const QString& request);
    int64_t readerAcceptInviteForGroup(const QString& groupName, const SecretText& pasPhr, const QString& invitation);

    int64_t readerGenDSKey();
    int64_t readerCleanCard();
    int64_t readerRepareTracBuf();

    QList<int> readerGetNoteInf();
    QByteArray readerReadNote(int offset, int size);
    int64_t readerWriteNote(int offset, const QByteArray& data);
    int64_t readerClearNote();
    int64_t readerCreateNote();
    int64_t readerChangeNotePolicy();

    QString readerGetDublData(const SecretText& srcPuk);
    int64_t readerSetDublData(const SecretText& dstPuk, const QString& data);

    bool checkNFC();
    bool readerCheckOneVirel();
    // The tokens attached now; nothing when the readers could not be walked (result holds the library's code:
    // 127 busy, or the PC/SC service's own).
    std::optional<QList<AttachedDevice>> readerListDevices();

private:
    enum class CachedSecret { Pin, NotePassword };

    // The answer, or nothing after a channel failure (error_message and result are then set).
    std::optional<hostkit::EncodableValue> call(const char* method, hostkit::EncodableMap arguments,
                                                const char* failureName = nullptr);
    void callWithoutWaiting(const char* method);
    int64_t callInt(const char* method, hostkit::EncodableMap arguments = {}, const char* failureName = nullptr);
    QString callText(const char* method, hostkit::EncodableMap arguments, const char* failureName = nullptr);
    void recordChannelFailure(const char* name, const std::string& code);
    // The cached secrets belong to the device they were verified on; moving the tie empties the other secret.
    void tieCacheToConnectedDevice(CachedSecret kept);
    void setConnectedDevice(const QString& serialNumber);
    int64_t connectWanted();
    void watchCardOfCachedSecrets();
    // The cached secrets and the serial number they belong to.
    void forgetCachedSecrets();

    SecretText m_cachedPin;
    SecretText m_cachedNotePassword;

    hostkit::BinaryMessenger* m_messenger;
    hostkit::ChannelClient m_channel;
    Pause m_pause;
    std::function<void()> m_deviceChanged;
    QString m_keptSerial;
    int64_t m_lastReportedFailure = 0;
    // Shared with the watch's late replies, which may outlive this object; null while nothing is watched.
    struct CardWatchState;
    std::shared_ptr<CardWatchState> m_watch;
};
