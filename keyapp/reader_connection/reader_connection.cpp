// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader_connection.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QMetaObject>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/interaction.h"
#include "base/result_codes.h"
#include "device_channel.h"
#include "hostkit/standard_codec.h"

using hostkit::EncodableMap;
using hostkit::EncodableValue;

namespace {

// Every wait goes through m_pause. readerConnect waits this long after a failed connect or a
// failed GetSN or GetCardVer call, but returns at once on a malformed serial.
constexpr int connectFailurePauseMs = 1000;
constexpr int nfcPollSpacingMs = 200;
// connectNFC polls at most nfcPollCount times. It waits nfcPollSpacingMs before the first poll and
// after each poll that fails, and hands nfcPollTimeout to every PollNFC call as its timeout
// argument.
constexpr int nfcPollCount = 20;
constexpr int32_t nfcPollTimeout = 20000;
// readerConnect accepts a GetSN answer only at exactly this many characters; any other length, or
// an answer that is not a string, fails with resultChannelFailure.
constexpr int serialNumberLength = 14;
// readerGetTriesLeft reports any answer above this, or below zero, as unknown (-1).
constexpr int64_t maxTriesShown = 15;  // the device counts in four bits

// toJson and fromJson index this array by position 0 to 7, each index standing for one field. The
// strings are the stored object's keys, so renaming one makes an older object read back that field
// as empty, 0 or false.
const char* const jsonKeys[] = {"cached_pas",
                                "cached_note_pas",
                                "last_cached_card_sn",
                                "current_card_sn",
                                "current_card_ver",
                                "error_message",
                                "result",
                                "isNFC"};

// The UTF-8 form goes straight into the value: no intermediate copy of a secret is left in freed memory.
EncodableValue text(const QString& value) {
    QByteArray utf8 = value.toUtf8();
    EncodableValue converted(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
    // The intermediate array is wiped before its destructor frees it. The std::string inside the
    // returned value is then the only copy, and call's wipeSecrets deals with it.
    wipe(utf8);
    return converted;
}

// Gives a SecretText the same encoding, so every text(...) argument, secret or not, becomes a
// std::string inside the arguments map.
EncodableValue text(const SecretText& secret) { return EncodableValue(std::string(secret.utf8())); }

// A non-owning view of value's bytes: it is valid only while value lives unchanged, so it is used
// only for the length of one channel call.
std::span<const uint8_t> byteView(const QByteArray& value) {
    return {reinterpret_cast<const uint8_t*>(value.constData()), static_cast<size_t>(value.size())};
}

// Copies the bytes into an owned vector, unlike the hostkit::BorrowedBytes that the file chunks
// travel in.
EncodableValue bytes(const QByteArray& value) {
    const std::span<const uint8_t> view = byteView(value);
    return EncodableValue(std::vector<uint8_t>(view.begin(), view.end()));
}

// Every conversion helper below throws through here on an answer of the wrong kind, so a malformed
// reply leaves a reader method as a std::runtime_error, not as a result code. Of the methods here,
// only readerDecryptMes and connectNFC catch it.
[[noreturn]] void wrongKind(const char* method) {
    throw std::runtime_error(std::string("Неверный тип ответа функции ") + method);
}

// Takes either integer width. Any other kind, null included, gives nullopt, which
// readerListDevices relies on to tell an error code from a device list.
std::optional<int64_t> intOf(const EncodableValue& value) {
    if (const auto* number = std::get_if<int32_t>(&value)) return *number;
    if (const auto* number = std::get_if<int64_t>(&value)) return *number;
    return std::nullopt;
}

// wrongKind is [[noreturn]], so control never falls off the end without a value.
int64_t toInt(const EncodableValue& value, const char* method) {
    if (const auto number = intOf(value)) return *number;
    wrongKind(method);
}

QString toText(const EncodableValue& value, const char* method) {
    const auto* string = std::get_if<std::string>(&value);
    if (!string) wrongKind(method);
    return QString::fromStdString(*string);
}

bool toBool(const EncodableValue& value, const char* method) {
    const auto* flag = std::get_if<bool>(&value);
    if (!flag) wrongKind(method);
    return *flag;
}

// A missing answer counts as an empty list.
const hostkit::EncodableList& toList(const EncodableValue& value, const char* method) {
    // A function-local static, so the returned reference stays valid after the call. A value that
    // is neither null nor a list still throws.
    static const hostkit::EncodableList empty;
    if (value.isNull()) return empty;
    const auto* list = std::get_if<hostkit::EncodableList>(&value);
    if (!list) wrongKind(method);
    return *list;
}

}  // namespace

// m_channel and m_messenger reach the same device channel. call goes through the channel client
// and gets its reply back directly, while callWithoutWaiting posts on the messenger and ignores
// any reply.
ReaderConnection::ReaderConnection(hostkit::BinaryMessenger* messenger, Pause pause)
    : m_messenger(messenger), m_channel(messenger, deviceChannelName), m_pause(std::move(pause)) {}

// Clears the cached PIN and note password before the object goes away.
ReaderConnection::~ReaderConnection() { dropCachedSecrets(); }

// Clears only the two secrets; forgetCachedSecrets also clears the serial they were tied to.
void ReaderConnection::dropCachedSecrets() {
    m_cachedPin.clear();
    m_cachedNotePassword.clear();
}

// Resets to the state of no connection. setConnectedDevice with an empty serial calls the
// device-changed handler if a serial was set. Setting result to resultChannelFailure makes
// readerGetError return the now empty error_message without asking the plug-in.
void ReaderConnection::forget() {
    forgetCachedSecrets();
    setConnectedDevice(QString());
    current_card_ver = 0;
    error_message.clear();
    result = resultChannelFailure;
    isNFC = false;
}

void ReaderConnection::setDeviceChangedHandler(std::function<void()> handler) { m_deviceChanged = std::move(handler); }

// True only when a PIN is held and both serials are non-empty and equal. For example, a PIN cached
// while serial A was current reads false once current_card_sn is B, or after forget.
bool ReaderConnection::isPinCached() const {
    return !m_cachedPin.isEmpty() && !last_cached_card_sn.isEmpty() && !current_card_sn.isEmpty() &&
           last_cached_card_sn == current_card_sn;
}

bool ReaderConnection::isPinNoteCached() const {
    return !m_cachedNotePassword.isEmpty() && !last_cached_card_sn.isEmpty() && !current_card_sn.isEmpty() &&
           last_cached_card_sn == current_card_sn;
}

QJsonObject ReaderConnection::toJson() const {
    QString pin = m_cachedPin.toString();
    QString notePassword = m_cachedNotePassword.toString();
    // The object keeps its own copies of the secrets, out of our reach: it lives only as long as a worker's start.
    QJsonObject json{
        {jsonKeys[0], pin},
        {jsonKeys[1], notePassword},
        {jsonKeys[2], last_cached_card_sn},
        {jsonKeys[3], current_card_sn},
        {jsonKeys[4], static_cast<qint64>(current_card_ver)},
        {jsonKeys[5], error_message},
        {jsonKeys[6], static_cast<qint64>(result)},
        {jsonKeys[7], isNFC},
    };
    // The local plain-text copies are wiped before they are freed; the copies inside the returned
    // object stay with the caller.
    wipe(pin);
    wipe(notePassword);
    return json;
}

// A missing key reads as empty text, 0 or false, because toVariant of an absent value is invalid
// and toLongLong gives 0. current_card_sn is set directly, so unlike setConnectedDevice no handler
// runs and no cached secret is dropped.
void ReaderConnection::fromJson(const QJsonObject& json) {
    m_cachedPin = SecretText(json.value(jsonKeys[0]).toString());
    m_cachedNotePassword = SecretText(json.value(jsonKeys[1]).toString());
    last_cached_card_sn = json.value(jsonKeys[2]).toString();
    current_card_sn = json.value(jsonKeys[3]).toString();
    current_card_ver = json.value(jsonKeys[4]).toVariant().toLongLong();
    error_message = json.value(jsonKeys[5]).toString();
    result = json.value(jsonKeys[6]).toVariant().toLongLong();
    isNFC = json.value(jsonKeys[7]).toBool();
}

// The two fields change together: result at resultChannelFailure tells readerGetError to return
// this text instead of asking the plug-in through the channel that just failed.
void ReaderConnection::recordChannelFailure(const char* name, const std::string& code) {
    error_message = QStringLiteral("Ошибка вызова нативной функции %1: %2.")
                        .arg(QString::fromLatin1(name), QString::fromStdString(code));
    result = resultChannelFailure;
}

// Every reader method reaches the plug-in through here. A failed call records its message under
// failureName, or under the method name when none is given, and gives nullopt. Otherwise the
// answer comes back with result untouched.
std::optional<EncodableValue> ReaderConnection::call(const char* method, EncodableMap arguments,
                                                     const char* failureName) {
    EncodableValue argument(std::move(arguments));
    hostkit::InvokeResult reply = m_channel.invokeMethod(method, argument);
    // Secrets and pass phrases go as text: their UTF-8 copies are wiped, not just freed.
    wipeSecrets(argument);
    // wipeSecrets has already run, so the arguments are cleared on the failure path as well as on
    // success.
    if (!reply.ok()) {
        recordChannelFailure(failureName ? failureName : method, reply.error().code);
        return std::nullopt;
    }
    return reply.value();
}

// The reply is dropped, and result and error_message are left alone, so connectNFC can send
// CancelNFC from the prompt's callback and from its error path without disturbing the code it
// remembers.
void ReaderConnection::callWithoutWaiting(const char* method) {
    const auto& codec = hostkit::StandardCodec::instance();
    m_messenger->send(deviceChannelName, codec.encodeMethodCall(method, EncodableValue(EncodableMap{})),
                      [](std::optional<std::vector<uint8_t>>) {});
}

// On a failed call, result already holds resultChannelFailure from recordChannelFailure. An answer
// that is not an integer throws through wrongKind.
int64_t ReaderConnection::callInt(const char* method, EncodableMap arguments, const char* failureName) {
    const auto answer = call(method, std::move(arguments), failureName);
    if (!answer) return resultChannelFailure;
    result = toInt(*answer, method);
    return result;
}

// A failed call gives empty text with result at resultChannelFailure. An empty answer sets
// resultEmptyAnswer, while a non-empty one leaves result as it was.
QString ReaderConnection::callText(const char* method, EncodableMap arguments, const char* failureName) {
    const auto answer = call(method, std::move(arguments), failureName);
    if (!answer) return {};
    QString value = toText(*answer, method);
    if (value.isEmpty()) result = resultEmptyAnswer;
    return value;
}

// The other secret is dropped only when the cache belonged to another serial. For example, a note
// password cached for A, then a PIN verified on B, clears the note password and ties the cache to
// B.
void ReaderConnection::tieCacheToConnectedDevice(CachedSecret kept) {
    if (last_cached_card_sn != current_card_sn) {
        (kept == CachedSecret::Pin ? m_cachedNotePassword : m_cachedPin).clear();
    }
    last_cached_card_sn = current_card_sn;
}

// Setting the same serial again neither forgets anything nor calls the handler. Any real change,
// to empty included, calls it once, and moving from empty to a serial keeps the cache.
void ReaderConnection::setConnectedDevice(const QString& serialNumber) {
    if (serialNumber == current_card_sn) return;
    // The cached secrets belong to the token in use; another token never gets them, even after a switch back.
    if (!current_card_sn.isEmpty()) forgetCachedSecrets();
    current_card_sn = serialNumber;
    if (m_deviceChanged) m_deviceChanged();
}

// Stored upper-cased and compared unchanged with current_card_sn, so a keep matches only a serial
// reported in upper case. An empty serial ends the keep, and connectWanted falls back to
// current_card_sn.
void ReaderConnection::keepToDevice(const QString& serialNumber) { m_keptSerial = serialNumber.toUpper(); }

// Shared between the connection and its pending WatchCard replies, which hold it only weakly: once
// m_watch is released, a late reply's lock fails and owner is never touched.
struct ReaderConnection::CardWatchState {
    ReaderConnection* owner;
    std::function<void()> cardLeft;
    uint64_t generation = 0;  // only the latest watch's reply counts
};

// Installs the callback only once; later calls while m_watch exists keep the first callback.
// Nothing is watched until watchCardOfCachedSecrets runs after a fresh successful verify.
void ReaderConnection::watchCachedDevice(std::function<void()> cardLeft) {
    if (!m_watch) m_watch = std::make_shared<CardWatchState>(CardWatchState{this, std::move(cardLeft)});
}

// Each call bumps the generation, so of overlapping watches only the newest can act. For example,
// a PIN verified (generation 1) and then a note password (generation 2) means a true reply for 1
// is ignored. Only an ok answer of true acts; false, errors and other kinds are dropped.
void ReaderConnection::watchCardOfCachedSecrets() {
    if (!m_watch) return;
    const uint64_t generation = ++m_watch->generation;
    m_channel.invokeMethodLater(
        "WatchCard", EncodableMap{},
        [watch = std::weak_ptr<CardWatchState>(m_watch), generation](hostkit::InvokeResult reply) {
            const bool* left = reply.ok() ? std::get_if<bool>(&reply.value()) : nullptr;
            QCoreApplication* application = QCoreApplication::instance();
            if (!left || !*left || !application) return;
            // The reply comes on the watching thread; the client lives on the application's.
            QMetaObject::invokeMethod(
                application,
                [watch, generation] {
                    // The generation test and the clearing of the cache run here, on the
                    // application object's thread.
                    const auto state = watch.lock();
                    if (!state || state->generation != generation) return;
                    state->owner->forgetCachedSecrets();
                    if (state->cardLeft) state->cardLeft();
                },
                Qt::QueuedConnection);
        });
}

// After this, isPinCached and isPinNoteCached stay false until a new verify ties the cache again.
void ReaderConnection::forgetCachedSecrets() {
    dropCachedSecrets();
    last_cached_card_sn.clear();
}

// The content of the Init answer is ignored; any successful reply counts as success.
int64_t ReaderConnection::readerInit() {
    if (!call("Init", {})) return resultChannelFailure;
    result = 0;
    return 0;
}

int64_t ReaderConnection::connectWanted() {
    // Every Connect carries isNFC. The arguments never hold that key already, so emplace always
    // adds it. An answer that is not an integer throws.
    const auto connect = [this](EncodableMap arguments) -> int64_t {
        arguments.emplace("isNFC", isNFC);
        const auto answer = call("Connect", std::move(arguments));
        if (!answer) return resultChannelFailure;
        return result = toInt(*answer, "Connect");
    };
    // Traced: with B kept and A current, B is tried, and B absent gives otherDevice. With no keep
    // and A current, A is tried, and A absent falls back to one_only. With nothing kept or
    // current, one_only is used at once.
    const QString& wanted = m_keptSerial.isEmpty() ? current_card_sn : m_keptSerial;
    if (wanted.isEmpty()) return connect({{"one_only", true}});
    const int64_t connected = connect({{"serial", wanted.toStdString()}});
    if (connected != ResultCode::noDevice) return connected;
    if (!m_keptSerial.isEmpty()) return result = ResultCode::otherDevice;
    // The token in use is gone: the only token attached takes its place.
    return connect({{"one_only", true}});
}

// Runs the NFC poll (NFC only), then connect, GetSN and GetCardVer. skipGetSN stops after the
// connect and leaves serial and version as they were. The version is fetched again unless a PIN is
// cached for this serial and a version is already known.
int64_t ReaderConnection::readerConnect(Interaction& ui, bool skipGetSN) {
    constexpr const char* failureName = "Connect";
    if (isNFC) {
        const int64_t polled = connectNFC(ui);
        // An NFC failure or cancel returns at once, without the pause that a failed connect gets.
        if (polled != 0) {
            result = polled;
            return polled;
        }
    }
    const int64_t connected = connectWanted();
    if (connected != 0) {
        m_pause(connectFailurePauseMs);
        return connected;
    }
    if (skipGetSN) return 0;

    const auto serial = call("GetSN", {}, failureName);
    if (!serial) {
        m_pause(connectFailurePauseMs);
        return resultChannelFailure;
    }
    const auto* serialText = std::get_if<std::string>(&*serial);
    // A wrong-length or non-string serial fails without pausing and without changing
    // current_card_sn.
    if (!serialText || serialText->size() != serialNumberLength) {
        result = resultChannelFailure;
        return resultChannelFailure;
    }
    // A different serial here drops the secrets cached for the previous one before the PIN-cache
    // test below.
    setConnectedDevice(QString::fromStdString(*serialText));

    if (isPinCached() && current_card_ver != 0) return 0;

    const auto version = call("GetCardVer", {}, failureName);
    if (!version) {
        m_pause(connectFailurePauseMs);
        return resultChannelFailure;
    }
    current_card_ver = toInt(*version, "GetCardVer");
    return 0;
}

// The cancel callback captures locals by reference, so it must not run after connectNFC returns.
// remembered starts as a channel failure and then takes each poll's answer. A cancel sets it to
// resultNfcCancelled and stops the loop, and a poll answer that arrives after the cancel is
// discarded.
int64_t ReaderConnection::connectNFC(Interaction& ui) {
    int64_t remembered = resultChannelFailure;
    bool cancelled = false;
    try {
        ui.openNfcPrompt([&] {
            callWithoutWaiting("CancelNFC");
            remembered = resultNfcCancelled;
            cancelled = true;
        });
        m_pause(nfcPollSpacingMs);
        for (int poll = 0; poll < nfcPollCount && !cancelled; ++poll) {
            // A failed poll call yields resultChannelFailure and the loop moves on to the next
            // poll; after nfcPollCount failures the last code is returned.
            const int64_t answer = callInt("PollNFC", {{"timeout", nfcPollTimeout}});
            if (cancelled) break;
            remembered = answer;
            if (answer == 0) break;
            m_pause(nfcPollSpacingMs);
        }
        // FinishNFC is sent here only when no token was reached; after a success it is left to
        // readerDisconnect, which sends it for NFC connections.
        if (remembered != 0) call("FinishNFC", {});
        if (!cancelled) ui.closeNfcPrompt();
        return remembered;
    } catch (const std::exception&) {
        callWithoutWaiting("CancelNFC");
        if (!cancelled) ui.closeNfcPrompt();
        return resultChannelFailure;
    }
}

int64_t ReaderConnection::readerCheck() {
    // Alive only for the token this client connected and wants: the library's one connection may have been moved to
    // another token meanwhile, by another client in this process or by a connect that kept to another serial.
    if (current_card_sn.isEmpty()) return result = ResultCode::noDevice;
    if (!m_keptSerial.isEmpty() && current_card_sn != m_keptSerial) return result = ResultCode::otherDevice;
    // Passes the serial so the plug-in checks that token; the integer answer goes into result.
    return callInt("CheckReader", {{"isNFC", isNFC}, {"serial", current_card_sn.toStdString()}});
}

// The library lets other programs at the device again and resets it when it held our verified secret.
void ReaderConnection::readerDisconnect() {
    // Failures are recorded in result and error_message but not returned; FinishNFC follows only
    // for NFC connections.
    call("Disconnect", {});
    if (isNFC) call("FinishNFC", {});
}

// m_lastReportedFailure keeps the code being explained before it changes. A channel failure is
// explained by the text recorded locally; otherwise GetError's text replaces error_message and
// result goes to 0. If GetError itself fails, its own channel-failure text is returned.
QString ReaderConnection::readerGetError() {
    m_lastReportedFailure = result;
    if (result == resultChannelFailure) return error_message;
    const auto answer = call("GetError", {});
    if (!answer) return error_message;
    error_message = toText(*answer, "GetError");
    result = 0;
    return error_message;
}

int64_t ReaderConnection::readerVerifyPin(const SecretText& pin, bool useCache) {
    // The old-version flag is set only for NFC connections to a card at or below lastOldVersion,
    // and a version of 0 counts as old.
    const bool isOldVer = current_card_ver <= lastOldVersion && isNFC;
    const int64_t code = callInt("VerifyPIN", {{"pin", text(useCache ? m_cachedPin : pin)}, {"is_old_ver", isOldVer}});
    // A PIN is cached only after a fresh, non-empty, successful verify. A success with the cache
    // changes nothing, and a fresh failure leaves the cache alone.
    if (code == 0 && !useCache && !pin.isEmpty()) {
        m_cachedPin = pin;
        tieCacheToConnectedDevice(CachedSecret::Pin);
        watchCardOfCachedSecrets();
    } else if (useCache && isRefusedSecret(code)) {
        // Sending a refused PIN again would only count down the device's tries.
        m_cachedPin.clear();
    }
    return code;
}

int64_t ReaderConnection::readerVerifyNotePas(const SecretText& password, bool useCache) {
    // The secret is copied before sending, so a success caches exactly what the device accepted,
    // whether it came from the cache or fresh.
    const SecretText sent = useCache ? m_cachedNotePassword : password;
    const auto answer = call("VerifyNotePas", {{"pin", text(sent)}}, "readerVerifyNotePas");
    // A failed call returns before the cache is touched.
    if (!answer) return resultChannelFailure;
    const int64_t code = result = toInt(*answer, "VerifyNotePas");
    // A refused password never stays cached: sent again it would only count down the device's tries.
    if (code == 0) {
        // A cached success re-ties the cache but starts no new watch. After a fresh failure of any
        // code the cache is cleared; after a cached failure, only on a refusal code.
        m_cachedNotePassword = sent;
        tieCacheToConnectedDevice(CachedSecret::NotePassword);
        if (!useCache) watchCardOfCachedSecrets();
    } else if (!useCache || isRefusedSecret(code)) {
        m_cachedNotePassword.clear();
    }
    return code;
}

int64_t ReaderConnection::readerVerifyPUK(const SecretText& puk) { return callInt("VerifyPUK", {{"pin", text(puk)}}); }

int64_t ReaderConnection::readerVerifyClear(const SecretText& password) {
    return callInt("VerifyClear", {{"pin", text(password)}});
}

int ReaderConnection::readerGetTriesLeft(PasMode mode) {
    // The plug-in numbers the secrets as the card library does.
    int32_t secret = 0;
    switch (mode) {
        case PasMode::ModePIN:
            secret = 0;
            break;
        case PasMode::ModePUK:
            secret = 1;
            break;
        case PasMode::ModeClear:
            secret = 2;
            break;
        case PasMode::ModePasNote:
            secret = 3;
            break;
    }
    // pas_type follows the switch above, and a mode outside its four cases sends 0.
    const auto answer = call("GetTriesLeft", {{"pas_type", secret}});
    if (!answer) return -1;
    const std::optional<int64_t> tries = intOf(*answer);
    // Only 0 to maxTriesShown counts. An answer of 3 returns 3 with result 0, while 16, -2 or a
    // non-integer returns -1 with resultEmptyAnswer. A failed call returns -1 with
    // resultChannelFailure.
    const bool known = tries && *tries >= 0 && *tries <= maxTriesShown;
    result = known ? 0 : resultEmptyAnswer;
    return known ? static_cast<int>(*tries) : -1;
}

int64_t ReaderConnection::readerChangePin(const SecretText& pin, const SecretText& newPin) {
    const int64_t code = callInt("ChangePIN", {{"pin", text(pin)}, {"new_pin", text(newPin)}});
    // The new PIN replaces the cache and is tied to the current serial; unlike readerVerifyPin, no
    // watch is started.
    if (code == 0) {
        m_cachedPin = newPin;
        tieCacheToConnectedDevice(CachedSecret::Pin);
    }
    return code;
}

int64_t ReaderConnection::readerUnblockPin(const SecretText& puk, const SecretText& newPin) {
    const int64_t code = callInt("UnblockPIN", {{"puk", text(puk)}, {"new_pin", text(newPin)}});
    // Caches the new PIN the same way readerChangePin does.
    if (code == 0) {
        m_cachedPin = newPin;
        tieCacheToConnectedDevice(CachedSecret::Pin);
    }
    return code;
}

// Changing the PUK or the clear password never touches the cached secrets.
int64_t ReaderConnection::readerChangePuk(const SecretText& puk, const SecretText& newPuk) {
    return callInt("ChangePUK", {{"puk", text(puk)}, {"new_puk", text(newPuk)}});
}

int64_t ReaderConnection::readerChangeClearPas(const SecretText& password, const SecretText& newPassword) {
    return callInt("ChangeClear", {{"pas", text(password)}, {"new_pas", text(newPassword)}});
}

// m_cachedNotePassword is not changed by this call.
int64_t ReaderConnection::readerChangeNotePas(const SecretText& password, const SecretText& newPassword) {
    return callInt("ChangeNotePas", {{"pas", text(password)}, {"new_pas", text(newPassword)}});
}

// The new password travels under the key new_pin.
int64_t ReaderConnection::readerUnblockNotePas(const SecretText& puk, const SecretText& newPassword) {
    return callInt("UnblockNotePas", {{"puk", text(puk)}, {"new_pin", text(newPassword)}});
}

// A failed call reads as false; an answer that is not a bool throws.
bool ReaderConnection::readerGetDefPUKFlag() {
    const auto answer = call("GetDefPUKFlag", {}, "readerGetDefPUKFlag");
    return answer && toBool(*answer, "GetDefPUKFlag");
}

QString ReaderConnection::readerGetChipId() { return callText("GetChipId", {}); }

QString ReaderConnection::readerGetChipName() {
    // Falls back to the raw identification whenever no name can be read from it.
    const QString identification = readerGetChipId();
    const QByteArray bytes = QByteArray::fromHex(identification.toLatin1());
    // Tag 80, one length byte, the name in printable ASCII.
    constexpr char nameTag = '\x80';
    // For example, bytes 80 03 followed by three printable bytes give those three as the name. A
    // length running past the end shortens name, fails the size test and returns the hex text
    // instead. Space, control bytes and any byte from 0x7F up fail the character test.
    const int length = bytes.size() >= 2 && bytes.at(0) == nameTag ? static_cast<uint8_t>(bytes.at(1)) : 0;
    const QByteArray name = bytes.mid(2, length);
    const bool printable = length > 0 && name.size() == length &&
                           std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
    return printable ? QString::fromLatin1(name) : identification;
}

int64_t ReaderConnection::readerGetCardVer() {
    // Asks the card afresh without updating current_card_ver. A failed call returns 0, and a
    // version of 0 sets resultEmptyAnswer.
    const auto answer = call("GetCardVer", {});
    if (!answer) return 0;
    const int64_t version = toInt(*answer, "GetCardVer");
    result = version != 0 ? 0 : resultEmptyAnswer;
    return version;
}

// Answers from the version stored at connect, without calling the plug-in.
int64_t ReaderConnection::GetCardVer() {
    result = current_card_ver == 0 ? resultEmptyAnswer : 0;
    return current_card_ver;
}

QString ReaderConnection::readerEncryptMes(const QString& message, int mode, const SecretText& pasPhr,
                                           const QString& groupName) {
    // A non-string answer throws out of here, unlike in readerDecryptMes.
    return callText(
        "EncryptMes",
        {{"mes", text(message)}, {"mode", mode}, {"pas_phr", text(pasPhr)}, {"group_name", text(groupName)}});
}

QString ReaderConnection::readerDecryptMes(const QString& cipherText, int mode, const SecretText& pasPhr,
                                           const QString& groupName) {
    // A malformed answer becomes resultChannelFailure with its own message, which readerGetError
    // then returns.
    try {
        return callText(
            "DecryptMes",
            {{"mes", text(cipherText)}, {"mode", mode}, {"pas_phr", text(pasPhr)}, {"group_name", text(groupName)}});
    } catch (const std::exception& error) {
        error_message = QStringLiteral("Ошибка вызова функции DecryptMes: %1.").arg(QString::fromUtf8(error.what()));
        result = resultChannelFailure;
        return {};
    }
}

int64_t ReaderConnection::readerEncryptFile(std::span<const uint8_t> chunk, const QString& dstFile, int mode,
                                            const SecretText& pasPhr, const QString& groupName, int flag,
                                            const QByteArray* fileHeader) {
    // The chunk travels as hostkit::BorrowedBytes over the caller's span, which must stay valid
    // until callInt returns. A null fileHeader sends a null file_header.
    return callInt("EncryptFile", {{"enc_buf", hostkit::BorrowedBytes{chunk}},
                                   {"dst_file", text(dstFile)},
                                   {"mode", mode},
                                   {"pas_phr", text(pasPhr)},
                                   {"group_name", text(groupName)},
                                   {"flag", flag},
                                   {"file_header", fileHeader ? bytes(*fileHeader) : EncodableValue()}});
}

int64_t ReaderConnection::readerDecryptFile(std::span<const uint8_t> chunk, const QString& dstFile, int mode,
                                            const SecretText& pasPhr, const QString& groupName, int flag) {
    return callInt("DecryptFile", {{"enc_buf", hostkit::BorrowedBytes{chunk}},
                                   {"dst_file", text(dstFile)},
                                   {"mode", mode},
                                   {"pas_phr", text(pasPhr)},
                                   {"group_name", text(groupName)},
                                   {"flag", flag}});
}

// These QByteArray overloads lend the array's bytes through byteView for the same call.
int64_t ReaderConnection::readerEncryptFile(const QByteArray& chunk, const QString& dstFile, int mode,
                                            const SecretText& pasPhr, const QString& groupName, int flag,
                                            const QByteArray* fileHeader) {
    return readerEncryptFile(byteView(chunk), dstFile, mode, pasPhr, groupName, flag, fileHeader);
}

int64_t ReaderConnection::readerDecryptFile(const QByteArray& chunk, const QString& dstFile, int mode,
                                            const SecretText& pasPhr, const QString& groupName, int flag) {
    return readerDecryptFile(byteView(chunk), dstFile, mode, pasPhr, groupName, flag);
}

// A null answer reads as an empty list and sets resultEmptyAnswer, and a non-string entry throws.
// A non-empty list leaves result as it was.
QStringList ReaderConnection::readerGetGroupList() {
    const auto answer = call("GetGroupList", {});
    if (!answer) return {};
    QStringList groups;
    for (const EncodableValue& entry : toList(*answer, "GetGroupList")) groups.append(toText(entry, "GetGroupList"));
    if (groups.isEmpty()) result = resultEmptyAnswer;
    return groups;
}

int64_t ReaderConnection::readerCreateGroup(const QString& groupName, const SecretText& pasPhr) {
    return callInt("CreateGroup", {{"group_name", text(groupName)}, {"pas_phr", text(pasPhr)}});
}

int64_t ReaderConnection::readerRenameGroup(const QString& groupName, const QString& newGroupName) {
    return callInt("RenameGroup", {{"group_name", text(groupName)}, {"new_group_name", text(newGroupName)}});
}

int64_t ReaderConnection::readerDeleteGroup(const QString& groupName) {
    return callInt("DeleteGroup", {{"group_name", text(groupName)}});
}

int64_t ReaderConnection::readerChangePasPhrGroup(const QString& groupName, const SecretText& pasPhr) {
    return callInt("ChangePasPhrGroup", {{"group_name", text(groupName)}, {"pas_phr", text(pasPhr)}});
}

QString ReaderConnection::readerCreateRequestForGroup(const SecretText& pasPhr) {
    return callText("CreateRequestForGroup", {{"pas_phr", text(pasPhr)}});
}

QString ReaderConnection::readerCreateInviteForGroup(const QString& groupName, const QString& request) {
    return callText("CreateInviteForGroup", {{"group_name", text(groupName)}, {"group_data", text(request)}});
}

int64_t ReaderConnection::readerAcceptInviteForGroup(const QString& groupName, const SecretText& pasPhr,
                                                     const QString& invitation) {
    return callInt("AcceptInviteForGroup",
                   {{"group_name", text(groupName)}, {"pas_phr", text(pasPhr)}, {"group_data", text(invitation)}});
}

// The stored card version is narrowed to int32 for the plug-in, as it is in every other call that
// sends ver.
int64_t ReaderConnection::readerGenDSKey() {
    return callInt("GenDSKey", {{"ver", static_cast<int32_t>(current_card_ver)}});
}

int64_t ReaderConnection::readerCleanCard() {
    return callInt("CleanCard", {{"ver", static_cast<int32_t>(current_card_ver)}});
}

int64_t ReaderConnection::readerRepareTracBuf() { return callInt("RepareTracBuf"); }

QList<int> ReaderConnection::readerGetNoteInf() {
    const auto answer =
        call("GetNoteInf", {{"ver", static_cast<int32_t>(current_card_ver)}, {"is_second", false}}, "readerGetNoteInf");
    if (!answer) return {};
    QList<int> values;
    for (const EncodableValue& entry : toList(*answer, "GetNoteInf"))
        values.append(static_cast<int>(toInt(entry, "GetNoteInf")));
    // An empty list counts as resultChannelFailure, not resultEmptyAnswer, so readerGetError
    // returns error_message without asking the plug-in.
    result = values.isEmpty() ? resultChannelFailure : 0;
    return values;
}

QByteArray ReaderConnection::readerReadNote(int offset, int size) {
    const auto answer = call("ReadNote", {{"off", offset}, {"size", size}});
    if (!answer) return {};
    QByteArray data;
    // The plug-in answers one int per byte; a byte list is taken as well.
    if (const auto* raw = std::get_if<std::vector<uint8_t>>(&*answer)) {
        data = QByteArray(reinterpret_cast<const char*>(raw->data()), static_cast<int>(raw->size()));
    } else {
        for (const EncodableValue& entry : toList(*answer, "ReadNote")) {
            const int64_t value = toInt(entry, "ReadNote");
            // An int outside 0 to 255 is not a byte, so it throws.
            if (value < 0 || value > 255) wrongKind("ReadNote");
            data.append(static_cast<char>(value));
        }
    }
    // An empty answer is the library's failure: its last error tells why.
    result = data.isEmpty() ? resultEmptyAnswer : 0;
    return data;
}

int64_t ReaderConnection::readerWriteNote(int offset, const QByteArray& data) {
    // The note data goes as an owned byte vector.
    return callInt("WriteNote", {{"off", offset}, {"data", bytes(data)}, {"is_second", false}});
}

int64_t ReaderConnection::readerClearNote() {
    return callInt("ClearNote", {{"ver", static_cast<int32_t>(current_card_ver)}});
}

int64_t ReaderConnection::readerCreateNote() {
    const int64_t code = callInt("CreateNote");
    // A newly created note marks the card as version lastOldVersion, which readerVerifyPin's
    // old-version test and the ver argument of later calls then use.
    if (code == 0) current_card_ver = lastOldVersion;
    return code;
}

int64_t ReaderConnection::readerChangeNotePolicy() {
    return callInt("ChangeNotePolicy", {{"ver", static_cast<int32_t>(current_card_ver)}});
}

QString ReaderConnection::readerGetDublData(const SecretText& srcPuk) {
    return callText("GetDublData", {{"src_puk", text(srcPuk)}}, "readerGetDublData");
}

int64_t ReaderConnection::readerSetDublData(const SecretText& dstPuk, const QString& data) {
    return callInt("SetDublData", {{"dst_puk", text(dstPuk)}, {"data", text(data)}});
}

// Always false.
bool ReaderConnection::checkNFC() { return false; }

bool ReaderConnection::readerCheckOneVirel() {
    // A failed call reads as false; an answer that is not a bool throws.
    const auto answer = call("CheckOneVirel", {});
    return answer && toBool(*answer, "CheckOneVirel");
}

std::optional<QList<AttachedDevice>> ReaderConnection::readerListDevices() {
    const auto answer = call("ListDevices", {});
    if (!answer) return std::nullopt;
    // An integer answer is the library's error code: it goes into result, and no list is returned.
    if (const auto code = intOf(*answer)) {
        result = *code;
        return std::nullopt;
    }
    QList<AttachedDevice> devices;
    // Each entry must be a map with reader, serial and version. A missing key or a wrong kind
    // throws, so one bad entry loses the whole list.
    for (const EncodableValue& entry : toList(*answer, "ListDevices")) {
        const auto* fields = std::get_if<EncodableMap>(&entry);
        if (!fields) wrongKind("ListDevices");
        const auto field = [fields](const char* key) -> const EncodableValue& {
            const auto found = fields->find(key);
            if (found == fields->end()) wrongKind("ListDevices");
            return found->second;
        };
        devices.append(AttachedDevice{toText(field("reader"), "ListDevices"), toText(field("serial"), "ListDevices"),
                                      static_cast<int>(toInt(field("version"), "ListDevices"))});
    }
    result = 0;
    return devices;
}
