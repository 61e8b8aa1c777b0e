// SPDX-License-Identifier: GPL-3.0-or-later
// The reader layer: the only code that talks to pcsc-lite or to the transmit callback.

#include "reader.h"

#include <PCSC/winscard.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "lib_result.h"
#include "secure_buffer.h"
#include "status_words.h"

namespace {

using namespace virel::card;

constexpr uint32_t ResponseCapacity = 258;  // 256 data bytes and the status word

// A context stays alive while the layer or any reader opened in it still needs it.
class PcscContext {
public:
    explicit PcscContext(SCARDCONTEXT handle) : m_handle(handle) {}
    ~PcscContext() {
        if (m_handle != 0) {
            SCardReleaseContext(m_handle);
        }
    }
    PcscContext(const PcscContext&) = delete;
    PcscContext& operator=(const PcscContext&) = delete;

    // Null when the daemon cannot be reached.
    static std::shared_ptr<PcscContext> establish() {
        SCARDCONTEXT handle = 0;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &handle) != SCARD_S_SUCCESS) {
            return nullptr;
        }
        return std::make_shared<PcscContext>(handle);
    }

    SCARDCONTEXT handle() const { return m_handle; }

    LONG releaseNow() {
        const LONG result = SCardReleaseContext(m_handle);
        m_handle = 0;
        return result;
    }

private:
    SCARDCONTEXT m_handle;
};

struct ReaderLayer {
    TransmitCallback callback = nullptr;
    std::shared_ptr<PcscContext> context;
    unsigned operationDepth = 0;
    std::vector<ReaderHandle*> locked;  // the readers that hold a PC/SC transaction
};

// Never destroyed: the process end releases PC/SC resources, not static destructors racing the daemon link.
ReaderLayer& readerLayer() {
    static ReaderLayer* layer = new ReaderLayer;
    return *layer;
}

uint32_t mapPcscResult(LONG result) {
    switch (static_cast<uint32_t>(result)) {
        case SCARD_S_SUCCESS:
            return reader_code::Ok;
        case static_cast<uint32_t>(SCARD_E_INSUFFICIENT_BUFFER):
            return reader_code::BufferTooSmall;
        case static_cast<uint32_t>(SCARD_E_UNKNOWN_READER):
        case static_cast<uint32_t>(SCARD_E_READER_UNAVAILABLE):
            return reader_code::ReaderUnavailable;
        case static_cast<uint32_t>(SCARD_E_TIMEOUT):
            return reader_code::Timeout;
        case static_cast<uint32_t>(SCARD_E_NO_SERVICE):
        case static_cast<uint32_t>(SCARD_E_SERVICE_STOPPED):
            return reader_code::NoService;
        case static_cast<uint32_t>(SCARD_E_NO_READERS_AVAILABLE):
            return reader_code::NoReaders;
        case static_cast<uint32_t>(SCARD_E_SHARING_VIOLATION):
            return code::DeviceBusy;
        default:
            return reader_code::GeneralFailure;
    }
}

}  // namespace

struct ReaderHandle {
    std::string name;  // empty: none (always so on the callback transport)
    SCARDHANDLE card = 0;
    DWORD activeProtocol = 0;
    const SCARD_IO_REQUEST* sendHeader = nullptr;
    uint16_t lastStatusWord = 0;
    uint32_t lastPcscResult = 0;
    DWORD shareMode = 0;
    std::shared_ptr<PcscContext> context;  // the context the card handle belongs to, one of its own
    bool locked = false;                   // holds a PC/SC transaction
    uint8_t holds = 0;                     // the Hold reasons that keep the transaction past the operation
};

namespace {

// Forgets the reader's transaction; disconnecting the card gives it back to PC/SC.
void forgetLock(ReaderHandle* reader) {
    std::vector<ReaderHandle*>& locked = readerLayer().locked;
    locked.erase(std::remove(locked.begin(), locked.end(), reader), locked.end());
    reader->locked = false;
    reader->holds = 0;
}

// A card that held our verified secret or an open device session is reset, so nothing of it outlives us.
void disconnectCard(ReaderHandle* reader) {
    const DWORD disposition = reader->holds != 0 ? SCARD_RESET_CARD : SCARD_LEAVE_CARD;
    forgetLock(reader);
    SCardDisconnect(reader->card, disposition);
    reader->card = 0;
}

void unlock(ReaderHandle* reader) {
    SCardEndTransaction(reader->card, reader->holds != 0 ? SCARD_RESET_CARD : SCARD_LEAVE_CARD);
    forgetLock(reader);
}

// The outcome of a PC/SC call that another program's transaction can hold back, as its helper thread reports it.
struct Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    LONG result = SCARD_S_SUCCESS;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;

    void report(LONG outcome) {
        const std::lock_guard lock(mutex);
        result = outcome;
        done = true;
        finished.notify_one();
    }
    bool waitBounded() {
        std::unique_lock lock(mutex);
        return finished.wait_for(lock, BusyWait, [this] { return done; });
    }
    void waitDone() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

// The one thread that begins our transactions, for the whole life of the library: a thread started for each
// operation cost a short command more than the operation's own round trips.
class TransactionWaiter {
public:
    ~TransactionWaiter() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // Has SCardBeginTransaction run for the card and its result reported to the attempt; false when no thread could
    // be started.
    bool begin(SCARDHANDLE card, Attempt& attempt) {
        const std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { serve(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        m_card = card;
        m_attempt = &attempt;
        m_wake.notify_one();
        return true;
    }

private:
    void serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_attempt != nullptr || m_stopping; });
            if (m_attempt == nullptr) {
                return;
            }
            Attempt* const attempt = std::exchange(m_attempt, nullptr);
            const SCARDHANDLE card = m_card;
            lock.unlock();
            attempt->report(SCardBeginTransaction(card));
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    SCARDHANDLE m_card = 0;
    Attempt* m_attempt = nullptr;
    bool m_stopping = false;
    std::thread m_thread;
};

TransactionWaiter& transactionWaiter() {
    static TransactionWaiter waiter;
    return waiter;
}

// The card was reset since our last operation (by us or by another program) but is the same card: whatever it held
// for us is gone, which the operation finds out by itself; the connection only has to take note.
bool takeNoteOfReset(ReaderHandle* reader) {
    DWORD protocol = 0;
    if (SCardReconnect(reader->card, reader->shareMode, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_LEAVE_CARD,
                       &protocol) != SCARD_S_SUCCESS) {
        return false;
    }
    reader->activeProtocol = protocol;
    reader->sendHeader = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    return true;
}

// pcsc-lite waits for another program's transaction without a limit. The wait runs on a helper thread; when it
// lasts too long, disconnecting the card ends it and the reader has to be connected again.
uint32_t lockReader(ReaderHandle* reader, bool afterReset = false) {
    Attempt attempt;
    if (!transactionWaiter().begin(reader->card, attempt)) {
        return reader_code::GeneralFailure;
    }
    const bool done = attempt.waitBounded();
    if (!done) {
        disconnectCard(reader);
    }
    attempt.waitDone();
    if (!done) {
        if (attempt.result == SCARD_S_SUCCESS) {
            reader->lastPcscResult = static_cast<uint32_t>(SCARD_E_SHARING_VIOLATION);
        }
        return code::DeviceBusy;
    }
    reader->lastPcscResult = static_cast<uint32_t>(attempt.result);
    if (attempt.result == SCARD_W_RESET_CARD && !afterReset && takeNoteOfReset(reader)) {
        return lockReader(reader, true);
    }
    if (attempt.result != SCARD_S_SUCCESS) {
        return mapPcscResult(attempt.result);
    }
    reader->locked = true;
    readerLayer().locked.push_back(reader);
    return reader_code::Ok;
}

// pcscd holds a connect back while another program's transaction lasts, with the client's context locked. So the
// connect runs on a helper thread in a context of its own; one that lasts too long is left to finish by itself and
// to disconnect what it got.
LONG connectBounded(const std::shared_ptr<PcscContext>& context, const std::string& name, DWORD shareMode,
                    SCARDHANDLE& card, DWORD& protocol) {
    auto attempt = std::make_shared<Attempt>();
    try {
        std::thread([attempt, context, name, shareMode] {
            SCARDHANDLE connected = 0;
            DWORD chosen = 0;
            const LONG result = SCardConnect(context->handle(), name.c_str(), shareMode,
                                             SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &connected, &chosen);
            const std::lock_guard lock(attempt->mutex);
            if (attempt->abandoned) {
                if (result == SCARD_S_SUCCESS) {
                    SCardDisconnect(connected, SCARD_LEAVE_CARD);
                }
                return;
            }
            attempt->result = result;
            attempt->card = connected;
            attempt->protocol = chosen;
            attempt->done = true;
            attempt->finished.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return SCARD_F_INTERNAL_ERROR;
    }
    std::unique_lock lock(attempt->mutex);
    if (!attempt->finished.wait_for(lock, BusyWait, [&attempt] { return attempt->done; })) {
        attempt->abandoned = true;
        return SCARD_E_SHARING_VIOLATION;
    }
    card = attempt->card;
    protocol = attempt->protocol;
    return attempt->result;
}

// One exchange on the active transport. A reply shorter than a status word is a failure on both
// transports: through the daemon that is what a card pulled out mid-command produces.
uint32_t exchangeOnce(ReaderHandle* reader, const uint8_t* apdu, uint32_t length, SecureBuffer& received,
                      uint32_t& receivedLength) {
    received.assign(ResponseCapacity, 0);
    if (readerLayer().callback != nullptr) {
        receivedLength = ResponseCapacity;
        readerLayer().callback(apdu, length, received.data(), &receivedLength);
        const bool usable = receivedLength >= 2 && receivedLength <= ResponseCapacity;
        reader->lastPcscResult = usable ? reader_code::Ok : reader_code::GeneralFailure;
        return usable ? reader_code::Ok : reader_code::GeneralFailure;
    }
    if (reader->card == 0) {
        return reader_code::NotConnected;
    }
    DWORD pcscLength = ResponseCapacity;
    const LONG result =
        SCardTransmit(reader->card, reader->sendHeader, apdu, length, nullptr, received.data(), &pcscLength);
    reader->lastPcscResult = static_cast<uint32_t>(result);
    if (result != SCARD_S_SUCCESS) {
        return mapPcscResult(result);
    }
    if (pcscLength < 2 || pcscLength > ResponseCapacity) {
        return reader_code::GeneralFailure;
    }
    receivedLength = static_cast<uint32_t>(pcscLength);
    return reader_code::Ok;
}

uint16_t statusWordAtEnd(const SecureBuffer& received, uint32_t receivedLength) {
    return static_cast<uint16_t>((received[receivedLength - 2] << 8) | received[receivedLength - 1]);
}

// Le of a follow-up: what the card offered, but never more than the caller can take (0 stands for 256).
uint8_t followUpLe(uint8_t offered, const uint8_t* response, const uint32_t* responseLength) {
    const uint32_t offeredCount = offered == 0 ? 256 : offered;
    if (response == nullptr || responseLength == nullptr || *responseLength >= offeredCount) {
        return offered;
    }
    return static_cast<uint8_t>(*responseLength);
}

}  // namespace

namespace virel::card {

void releaseReader(ReaderHandle* reader) {
    if (reader == nullptr) {
        return;
    }
    if (reader->card != 0) {
        disconnectCard(reader);
    }
    delete reader;
}

ReaderPtr createReader() { return ReaderPtr(new (std::nothrow) ReaderHandle); }

bool callbackTransportActive() { return readerLayer().callback != nullptr; }

const std::string& readerName(const ReaderHandle* reader) { return reader->name; }

OperationScope::OperationScope() { ++readerLayer().operationDepth; }

OperationScope::~OperationScope() {
    ReaderLayer& layer = readerLayer();
    if (--layer.operationDepth != 0) {
        return;
    }
    const std::vector<ReaderHandle*> locked = layer.locked;
    for (ReaderHandle* reader : locked) {
        if (reader->holds == 0) {
            unlock(reader);
        }
    }
}

void holdLock(ReaderHandle* reader, Hold why) {
    if (reader != nullptr && reader->locked) {
        reader->holds |= static_cast<uint8_t>(why);
    }
}

void endHeldLocks() {
    const std::vector<ReaderHandle*> locked = readerLayer().locked;
    for (ReaderHandle* reader : locked) {
        unlock(reader);
    }
}

bool keepsLock(const ReaderHandle* reader) { return reader != nullptr && reader->holds != 0; }

void releaseHolds(Hold why) {
    ReaderLayer& layer = readerLayer();
    const std::vector<ReaderHandle*> locked = layer.locked;
    for (ReaderHandle* reader : locked) {
        reader->holds &= static_cast<uint8_t>(~static_cast<uint8_t>(why));
        if (reader->holds == 0 && layer.operationDepth == 0) {
            unlock(reader);
        }
    }
}

std::vector<std::string> lockedReaderNames() {
    std::vector<std::string> names;
    for (const ReaderHandle* reader : readerLayer().locked) {
        if (!reader->name.empty()) {
            names.push_back(reader->name);
        }
    }
    return names;
}

}  // namespace virel::card

uint32_t OpenReaderContext(void* /*reserved*/, TransmitCallback callback) {
    ReaderLayer& layer = readerLayer();
    layer.callback = callback;
    if (callback != nullptr) {
        return reader_code::Ok;
    }
    SCARDCONTEXT handle = 0;
    const LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &handle);
    // The replaced context is released as soon as no reader opened in it remains.
    layer.context = result == SCARD_S_SUCCESS ? std::make_shared<PcscContext>(handle) : nullptr;
    return static_cast<uint32_t>(result);
}

uint32_t CloseReaderContext(void* /*reserved1*/, void* /*reserved2*/) {
    ReaderLayer& layer = readerLayer();
    uint32_t result = 0;
    // A context still used by a connected reader is released when that reader goes.
    if (layer.callback == nullptr && layer.context && layer.context.use_count() == 1 &&
        layer.context->releaseNow() != SCARD_S_SUCCESS) {
        result = 1;
    }
    layer.context.reset();
    return result;
}

uint32_t ListReaders(char* buffer, uint32_t* size) {
    const ReaderLayer& layer = readerLayer();
    if (layer.callback != nullptr) {
        return reader_code::Ok;
    }
    if (!layer.context) {
        return reader_code::NotConnected;
    }
    if (size == nullptr) {
        return static_cast<uint32_t>(SCARD_E_INVALID_PARAMETER);
    }
    DWORD pcscSize = *size;
    const LONG result = SCardListReaders(layer.context->handle(), nullptr, buffer, &pcscSize);
    *size = static_cast<uint32_t>(pcscSize);
    return static_cast<uint32_t>(result);
}

int IsCurrentReader(const ReaderHandle* reader, const char* name) {
    return reader != nullptr && !reader->name.empty() && name != nullptr && reader->name == name ? 1 : 0;
}

uint32_t IsCardPowered(ReaderHandle* reader) {
    if (readerLayer().callback != nullptr) {
        return reader_code::Ok;
    }
    if (reader == nullptr) {
        return reader_code::BadArgument;
    }
    if (reader->card == 0) {
        return reader_code::NotConnected;
    }
    DWORD state = 0;
    LONG result = SCardStatus(reader->card, nullptr, nullptr, &state, nullptr, nullptr, nullptr);
    if (result == SCARD_W_RESET_CARD && takeNoteOfReset(reader)) {
        result = SCardStatus(reader->card, nullptr, nullptr, &state, nullptr, nullptr, nullptr);
    }
    reader->lastPcscResult = static_cast<uint32_t>(result);
    if (result != SCARD_S_SUCCESS) {
        return static_cast<uint32_t>(result);
    }
    // The service adds the protocol state to these bits (pcscd reports present, powered and negotiable together). A
    // card that was taken out since we connected fails SCardStatus itself; a reset one is still the same card.
    constexpr DWORD usable = SCARD_PRESENT | SCARD_POWERED;
    return (state & usable) == usable ? reader_code::Ok : static_cast<uint32_t>(state);
}

int IsReaderProtocolT0(const ReaderHandle* reader) {
    return reader != nullptr && readerLayer().callback == nullptr && reader->activeProtocol == SCARD_PROTOCOL_T0 ? 1
                                                                                                                 : 0;
}

uint32_t OpenReader(const char* name, ReaderHandle* reader, uint32_t exclusive) {
    ReaderLayer& layer = readerLayer();
    if (layer.callback != nullptr) {
        return reader_code::Ok;
    }
    if (reader == nullptr) {
        return reader_code::BadArgument;
    }
    if (name != nullptr && name[0] != '\0') {
        try {
            reader->name = name;
        } catch (const std::bad_alloc&) {
            return reader_code::OutOfMemory;
        }
    } else if (name != nullptr || reader->name.empty()) {
        return reader_code::BadArgument;
    }
    if (!layer.context) {
        return reader_code::NotConnected;
    }
    if (reader->card != 0) {
        disconnectCard(reader);
    }
    reader->shareMode = exclusive != 0 ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED;
    const std::shared_ptr<PcscContext> context = PcscContext::establish();
    if (!context) {
        return reader_code::NoService;
    }
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    const LONG result = connectBounded(context, reader->name, reader->shareMode, card, protocol);
    reader->lastPcscResult = static_cast<uint32_t>(result);
    if (result == SCARD_S_SUCCESS) {
        reader->card = card;
        reader->activeProtocol = protocol;
        reader->sendHeader = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        reader->context = context;
    }
    return mapPcscResult(result);
}

uint32_t Transmit(const uint8_t* apdu, uint32_t length, uint8_t* response, uint32_t* response_length,
                  ReaderHandle* reader) {
    if (reader == nullptr || apdu == nullptr || length < 4) {
        return reader_code::BadArgument;
    }
    if (readerLayer().callback == nullptr && readerLayer().operationDepth > 0 && reader->card != 0 && !reader->locked) {
        if (const uint32_t locked = lockReader(reader); locked != reader_code::Ok) {
            return locked;
        }
    }
    SecureBuffer received;
    uint32_t receivedLength = 0;
    uint32_t result = exchangeOnce(reader, apdu, length, received, receivedLength);
    if (result != reader_code::Ok) {
        return result;
    }
    reader->lastStatusWord = statusWordAtEnd(received, receivedLength);
    if (reader->lastStatusWord != statusValue(StatusWord::Ok)) {
        const uint8_t first = static_cast<uint8_t>(reader->lastStatusWord >> 8);
        const uint8_t second = static_cast<uint8_t>(reader->lastStatusWord);
        if (receivedLength > 2 || (first != sw1::MoreData && first != sw1::WrongLe)) {
            return reader_code::StatusWord;
        }
        const uint8_t le = followUpLe(second, response, response_length);
        const std::array<uint8_t, 5> followUp = first == sw1::MoreData
                                                    ? std::array<uint8_t, 5>{0x00, 0xC0, 0x00, 0x00, le}
                                                    : std::array<uint8_t, 5>{apdu[0], apdu[1], apdu[2], apdu[3], le};
        result = exchangeOnce(reader, followUp.data(), followUp.size(), received, receivedLength);
        if (result != reader_code::Ok) {
            return result;
        }
        reader->lastStatusWord = statusWordAtEnd(received, receivedLength);
        if (reader->lastStatusWord != statusValue(StatusWord::Ok) && (reader->lastStatusWord >> 8) != sw1::MoreData) {
            return reader_code::StatusWord;
        }
    }
    if (response == nullptr || response_length == nullptr) {
        return reader_code::Ok;
    }
    const uint32_t dataLength = receivedLength - 2;
    if (dataLength > *response_length) {
        return reader_code::BadArgument;
    }
    std::memcpy(response, received.data(), dataLength);
    *response_length = dataLength;
    return reader_code::Ok;
}

uint16_t GetSW(const ReaderHandle* reader) { return reader != nullptr ? reader->lastStatusWord : 0; }

uint32_t ReaderGetLastError(const ReaderHandle* reader) { return reader != nullptr ? reader->lastPcscResult : 0; }

uint32_t CloseReader(ReaderHandle* reader) {
    if (readerLayer().callback != nullptr) {
        return reader_code::Ok;
    }
    if (reader == nullptr) {
        return reader_code::BadArgument;
    }
    if (reader->card == 0) {
        return reader_code::Ok;
    }
    forgetLock(reader);
    const LONG result = SCardDisconnect(reader->card, SCARD_RESET_CARD);
    reader->card = 0;
    reader->context.reset();
    reader->lastPcscResult = static_cast<uint32_t>(result);
    return mapPcscResult(result);
}
