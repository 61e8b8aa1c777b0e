// The reader layer: the only code that talks to pcsc-lite or to the transmit callback.

#include "reader.h"

#include <PCSC/winscard.h>

#include <array>
#include <cstring>
#include <new>
#include <string>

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
    std::shared_ptr<PcscContext> context;  // the context the card handle belongs to
};

namespace {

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
        SCardDisconnect(reader->card, SCARD_LEAVE_CARD);
    }
    delete reader;
}

ReaderPtr createReader() { return ReaderPtr(new (std::nothrow) ReaderHandle); }

bool callbackTransportActive() { return readerLayer().callback != nullptr; }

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
    const LONG result = SCardStatus(reader->card, nullptr, nullptr, &state, nullptr, nullptr, nullptr);
    reader->lastPcscResult = static_cast<uint32_t>(result);
    if (result != SCARD_S_SUCCESS) {
        return static_cast<uint32_t>(result);
    }
    const bool usable =
        state == SCARD_PRESENT || state == SCARD_POWERED || state == SCARD_NEGOTIABLE || state == SCARD_SPECIFIC;
    return usable ? reader_code::Ok : static_cast<uint32_t>(state);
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
        SCardDisconnect(reader->card, SCARD_LEAVE_CARD);
        reader->card = 0;
    }
    reader->shareMode = exclusive != 0 ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    const LONG result = SCardConnect(layer.context->handle(), reader->name.c_str(), reader->shareMode,
                                     SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    reader->lastPcscResult = static_cast<uint32_t>(result);
    if (result == SCARD_S_SUCCESS) {
        reader->card = card;
        reader->activeProtocol = protocol;
        reader->sendHeader = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        reader->context = layer.context;
    }
    return mapPcscResult(result);
}

uint32_t Transmit(const uint8_t* apdu, uint32_t length, uint8_t* response, uint32_t* response_length,
                  ReaderHandle* reader) {
    if (reader == nullptr || apdu == nullptr || length < 4) {
        return reader_code::BadArgument;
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
    const LONG result = SCardDisconnect(reader->card, SCARD_RESET_CARD);
    reader->card = 0;
    reader->context.reset();
    reader->lastPcscResult = static_cast<uint32_t>(result);
    return mapPcscResult(result);
}
