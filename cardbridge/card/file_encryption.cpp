// SPDX-License-Identifier: GPL-3.0-or-later
// Streamed file data: one stream at a time, cut into chunks by the caller. The first chunk sets up the
// device session and carries the stream header (and, in mode GR with the host cipher, the enciphered
// session key); the last one carries the CRC-32 trailer. Between chunks the device keeps its PERFORM
// SECURITY OPERATION chain open, or the library keeps the host cipher's key and register.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "card_session.h"
#include "encryption.h"
#include "host_cipher.h"
#include "lib_result.h"
#include "secure_buffer.h"

namespace {

using namespace virel::card;

constexpr size_t StreamHeaderSize = 48;
constexpr size_t HeaderFlagsOffset = 4;
constexpr size_t HeaderTrailerOffset = 5;
constexpr size_t HeaderSessionOffset = 12;
constexpr size_t CrcCoveredFrom = 4;  // the first four header bytes may hold the CRC itself
constexpr uint8_t HeaderHostCipherBit = 0x1;
constexpr size_t CrcSize = 4;

enum class Direction { Encrypt, Decrypt };

struct FileStream {
    Direction direction = Direction::Encrypt;
    bool crcInTrailer = true;
    uint32_t headerCrc = 0;  // the expected CRC of streams that carry it in the header
    std::optional<GostCfb> cipher;
    uLong crc = crc32(0, nullptr, 0);

    void addToCrc(std::span<const uint8_t> bytes) { crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())); }
};

// A new first chunk, a failure and the last chunk all end the stream; the cipher's key is wiped with it.
std::optional<FileStream>& currentStream() {
    static std::optional<FileStream> stream;
    return stream;
}

struct Chunk {
    bool first;
    bool last;
    bool hostCipher;
};

Chunk chunkOf(uint32_t flags) {
    return {(flags & FileChunkFirst) != 0, (flags & FileChunkLast) != 0, (flags & FileChunkHostCipher) != 0};
}

bool groupHostCipher(uint32_t mode, bool hostCipher) {
    return hostCipher && mode == static_cast<uint32_t>(EncryptionMode::Gr);
}

uint32_t readLittleEndian32(std::span<const uint8_t> bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void writeLittleEndian32(uint32_t value, std::span<uint8_t> out) {
    for (size_t i = 0; i < CrcSize; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Ends the stream (wiping its key) and gives back the device lock it kept between chunks.
void endStream() {
    currentStream().reset();
    releaseHolds(Hold::Stream);
}

// Ends the stream and records the failure.
LibResult failStream(LibResult code, const ReaderHandle* reader) {
    endStream();
    return recordError(code, reader);
}

// Where a chunk's output is built: straight in the caller's buffer when it is large enough, else in a scratch
// buffer, because the device work of the call is done (and the stream advanced) before 106 is returned.
class ChunkOutput {
public:
    ChunkOutput(uint8_t* output, uint32_t capacity, size_t size) : m_fits(capacity >= size) {
        if (m_fits) {
            m_target = {output, size};
        } else {
            m_scratch.resize(size);
            m_target = m_scratch;
        }
    }

    std::span<uint8_t> bytes() const { return m_target; }
    bool fits() const { return m_fits; }

private:
    bool m_fits;
    SecureBuffer m_scratch;
    std::span<uint8_t> m_target;
};

LibResult deliver(const ChunkOutput& produced, uint32_t* outputLength, const ReaderHandle* reader) {
    *outputLength = static_cast<uint32_t>(produced.bytes().size());
    if (!produced.fits()) {
        return failStream(code::OutputTooSmall, reader);
    }
    return code::Ok;
}

// Encryption is one chain and keeps a single core busy: the CRC of its output runs on another thread, following
// the cipher piece by piece while the pieces are still in the shared cache. A chunk too small to pay for a thread,
// or a thread that cannot be had, gets the CRC after each piece on this thread.
void encryptWithCrc(FileStream& stream, std::span<const uint8_t> from, std::span<uint8_t> target) {
    constexpr size_t Piece = 256 * 1024;
    std::mutex mutex;
    std::condition_variable progressed;
    size_t enciphered = 0;
    std::thread summer;
    if (from.size() >= 4 * Piece) {
        try {
            summer = std::thread([&] {
                for (size_t summed = 0; summed < target.size();) {
                    size_t upTo = 0;
                    {
                        std::unique_lock lock(mutex);
                        progressed.wait(lock, [&] { return enciphered > summed; });
                        upTo = enciphered;
                    }
                    stream.addToCrc(target.subspan(summed, upTo - summed));
                    summed = upTo;
                }
            });
        } catch (const std::system_error&) {
        }
    }
    for (size_t offset = 0; offset < from.size(); offset += Piece) {
        const size_t length = std::min(Piece, from.size() - offset);
        stream.cipher->encrypt(from.subspan(offset, length), target.subspan(offset, length));
        if (!summer.joinable()) {
            stream.addToCrc(target.subspan(offset, length));
            continue;
        }
        {
            std::lock_guard lock(mutex);
            enciphered = offset + length;
        }
        progressed.notify_one();
    }
    if (summer.joinable()) {
        summer.join();
    }
}

// The host cipher reads the input and writes the target in one pass, straight from the caller's chunk into the
// buffer that is written out. It allows the two to be one buffer but no other overlap: such a call gets a copy
// first and the cipher in place, as before.
void runHostCipher(FileStream& stream, std::span<const uint8_t> input, std::span<uint8_t> target) {
    std::span<const uint8_t> from = input;
    const uint8_t* targetEnd = target.data() + target.size();
    if (input.data() != target.data() && input.data() < targetEnd && target.data() < input.data() + input.size()) {
        std::memmove(target.data(), input.data(), input.size());
        from = target;
    }
    if (stream.direction == Direction::Decrypt) {
        // The cipher text's CRC piece by piece on the threads that decrypt it, while each piece is in their cache;
        // the pieces' CRCs are put together in order afterwards.
        constexpr size_t Piece = GostCfb::PieceBytes;
        std::vector<uLong> pieceCrcs((from.size() + Piece - 1) / Piece);
        stream.cipher->decrypt(from, target, 0, [&pieceCrcs](size_t offset, std::span<const uint8_t> piece) {
            pieceCrcs[offset / Piece] = crc32(0, piece.data(), static_cast<uInt>(piece.size()));
        });
        for (size_t i = 0; i < pieceCrcs.size(); ++i) {
            const auto length = static_cast<z_off_t>(std::min(Piece, from.size() - i * Piece));
            stream.crc = crc32_combine(stream.crc, pieceCrcs[i], length);
        }
        return;
    }
    encryptWithCrc(stream, from, target);
}

// The chunk's data after the first chunk's set-up, into `target` (as long as `input`): through the host
// cipher, or through the device with its chain left open until the last chunk of the stream. The chunk's cipher
// text is added to the CRC here.
LibResult transformChunk(FileStream& stream, ReaderHandle* reader, std::span<const uint8_t> input,
                         std::span<uint8_t> target, bool lastChunk) {
    if (!stream.cipher) {
        if (stream.direction == Direction::Decrypt) {
            stream.addToCrc(input);
        }
        const ChainPosition end = lastChunk ? ChainPosition::Ends : ChainPosition::Continues;
        const CardReply reply = stream.direction == Direction::Encrypt ? encipherChain(reader, input, end)
                                                                       : decipherChain(reader, input, end);
        if (reply.code != code::Ok) {
            return reply.code;
        }
        if (reply.data.size() != input.size()) {
            return code::NoDeviceOrWrongSize;
        }
        std::copy(reply.data.begin(), reply.data.end(), target.begin());
        if (stream.direction == Direction::Encrypt) {
            stream.addToCrc(target);
        }
        return code::Ok;
    }
    runHostCipher(stream, input, target);
    return code::Ok;
}

struct StreamStart {
    LibResult code = code::Ok;
    SecureBuffer prefix;  // what goes in front of the cipher text: header and enciphered key
};

// Opens the device session of an encrypted stream and builds its header.
StreamStart startEncryption(ReaderHandle* reader, const SessionRequest& request, bool hostCipher, FileStream& stream) {
    StreamStart start;
    if ((start.code = setUpSession(reader, request))) {
        return start;
    }
    const bool keyFromDevice = hostCipher && request.mode != EncryptionMode::Gr;
    const size_t expected = SessionHeaderSize + (keyFromDevice ? SessionKeySize : 0);
    const CardReply session =
        command::initEncrypt(reader, initP2(request.mode, keyFromDevice), request.passPhrase, MaxResponseData);
    if ((start.code = session.code)) {
        return start;
    }
    if (session.data.size() != expected) {
        start.code = code::NoDeviceOrWrongSize;
        return start;
    }
    start.prefix.assign(StreamHeaderSize, 0);
    start.prefix[HeaderFlagsOffset] = hostCipher ? HeaderHostCipherBit : 0;
    start.prefix[HeaderTrailerOffset] = 1;
    std::copy_n(session.data.begin(), SessionHeaderSize, start.prefix.begin() + HeaderSessionOffset);
    if (!hostCipher) {
        return start;
    }
    SecureBuffer key;
    if (keyFromDevice) {
        key.assign(session.data.begin() + SessionHeaderSize, session.data.end());
    } else {
        // In a group the device does not hand out a key: the host draws one and keeps it only enciphered
        // under the group's session.
        CardReply challenge = command::getChallenge(reader, SessionKeySize);
        if ((start.code = challenge.code)) {
            return start;
        }
        if (challenge.data.size() != SessionKeySize) {
            start.code = code::NoDeviceOrWrongSize;
            return start;
        }
        const CardReply enciphered = encipherChain(reader, challenge.data, ChainPosition::Ends);
        if ((start.code = enciphered.code)) {
            return start;
        }
        if (enciphered.data.size() != SessionKeySize) {
            start.code = code::NoDeviceOrWrongSize;
            return start;
        }
        start.prefix.insert(start.prefix.end(), enciphered.data.begin(), enciphered.data.end());
        key = std::move(challenge.data);
    }
    stream.cipher.emplace(std::span<const uint8_t, SessionKeySize>(key.data(), SessionKeySize));
    return start;
}

struct DecryptionStart {
    LibResult code = code::Ok;
    size_t consumed = 0;  // header and enciphered key
};

// Reads the stream header and opens the device session of an encrypted stream.
DecryptionStart startDecryption(ReaderHandle* reader, const SessionRequest& request, std::span<const uint8_t> data,
                                FileStream& stream) {
    DecryptionStart start;
    if ((start.code = setUpSession(reader, request))) {
        return start;
    }
    if (data.size() < StreamHeaderSize) {
        start.code = code::DataTooShort;
        return start;
    }
    const std::span<const uint8_t> header = data.first(StreamHeaderSize);
    const std::span<const uint8_t> sessionHeader = header.subspan(HeaderSessionOffset);
    stream.addToCrc(header.subspan(CrcCoveredFrom));
    stream.crcInTrailer = header[HeaderTrailerOffset] != 0;
    stream.headerCrc = readLittleEndian32(header);
    start.consumed = StreamHeaderSize;
    const bool hostCipher = (header[HeaderFlagsOffset] & HeaderHostCipherBit) != 0;
    const bool keyFromDevice = hostCipher && request.mode != EncryptionMode::Gr;
    CardReply session = command::initDecrypt(reader, initP2(request.mode, keyFromDevice), request.passPhrase,
                                             sessionHeader, MaxResponseData);
    if ((start.code = session.code) || !hostCipher) {
        return start;
    }
    CardReply key;
    if (keyFromDevice) {
        key = std::move(session);
    } else {
        if (data.size() < StreamHeaderSize + SessionKeySize) {
            start.code = code::DataTooShort;
            return start;
        }
        const std::span<const uint8_t> enciphered = data.subspan(StreamHeaderSize, SessionKeySize);
        stream.addToCrc(enciphered);
        start.consumed += SessionKeySize;
        key = decipherChain(reader, enciphered, ChainPosition::Ends);
        if ((start.code = key.code)) {
            return start;
        }
    }
    if (key.data.size() != SessionKeySize) {
        start.code = code::NoDeviceOrWrongSize;
        return start;
    }
    stream.cipher.emplace(std::span<const uint8_t, SessionKeySize>(key.data.data(), SessionKeySize));
    return start;
}

// The stream under way for a chunk that is not a first chunk, or nothing when that chunk does not belong to
// it (no stream, the other direction, or a different choice of cipher).
FileStream* continuedStream(Direction direction, std::optional<bool> hostCipher) {
    std::optional<FileStream>& stream = currentStream();
    if (!stream || stream->direction != direction || (hostCipher && *hostCipher != stream->cipher.has_value())) {
        return nullptr;
    }
    return &*stream;
}

bool validChunkArguments(const uint8_t* data, uint32_t length, const uint32_t* outputLength) {
    return outputLength != nullptr && (data != nullptr || length == 0);
}

}  // namespace

LibResult EncryptFileData(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* output_length, uint32_t mode,
                          const char* pass_phrase, const char* group_name, uint32_t flags) {
    const OperationScope operation;
    if (!validChunkArguments(data, length, output_length)) {
        return recordError(code::BadArgument, nullptr);
    }
    const Chunk chunk = chunkOf(flags);
    const uint64_t overhead = (chunk.first ? StreamHeaderSize : 0) +
                              (chunk.first && groupHostCipher(mode, chunk.hostCipher) ? SessionKeySize : 0) +
                              (chunk.last ? CrcSize : 0);
    if (length + overhead > std::numeric_limits<uint32_t>::max()) {
        return recordError(code::BadArgument, nullptr);
    }
    if (output == nullptr) {
        *output_length = static_cast<uint32_t>(length + overhead);
        return code::Ok;
    }
    const uint32_t capacity = *output_length;
    *output_length = 0;
    if (chunk.first) {
        endStream();
    }
    ReaderHandle* reader = firstReader();
    FileStream* stream = nullptr;
    SecureBuffer prefix;
    if (chunk.first) {
        const std::optional<SessionRequest> request = sessionRequest(mode, pass_phrase, group_name);
        if (!request) {
            return recordError(code::BadArgument, nullptr);
        }
        if (reader == nullptr) {
            return recordError(code::NoDeviceOrWrongSize, nullptr);
        }
        stream = &currentStream().emplace();
        StreamStart start = startEncryption(reader, *request, chunk.hostCipher, *stream);
        if (start.code != code::Ok) {
            return failStream(start.code, reader);
        }
        holdLock(reader, Hold::Stream);
        stream->addToCrc(std::span<const uint8_t>(start.prefix).subspan(CrcCoveredFrom));
        prefix = std::move(start.prefix);
    } else {
        stream = continuedStream(Direction::Encrypt, chunk.hostCipher);
        if (stream == nullptr) {
            return failStream(code::BadArgument, nullptr);
        }
        if (!stream->cipher && reader == nullptr) {
            return failStream(code::NoDeviceOrWrongSize, nullptr);
        }
    }
    const ChunkOutput produced(output, capacity, prefix.size() + length + (chunk.last ? CrcSize : 0));
    std::copy(prefix.begin(), prefix.end(), produced.bytes().begin());
    const std::span<uint8_t> cipher = produced.bytes().subspan(prefix.size(), length);
    if (LibResult failed = transformChunk(*stream, reader, {data, length}, cipher, chunk.last)) {
        return failStream(failed, reader);
    }
    if (chunk.last) {
        writeLittleEndian32(static_cast<uint32_t>(stream->crc), produced.bytes().last(CrcSize));
        endStream();
    }
    return deliver(produced, output_length, reader);
}

LibResult DecryptFileData(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* output_length, uint32_t mode,
                          const char* pass_phrase, const char* group_name, uint32_t flags) {
    const OperationScope operation;
    if (!validChunkArguments(data, length, output_length)) {
        return recordError(code::BadArgument, nullptr);
    }
    const Chunk chunk = chunkOf(flags);
    if (output == nullptr) {
        // The trailer is only there when the stream's header says so: its byte 5, in this chunk or kept
        // from the stream's first chunk.
        bool trailer = chunk.last;
        if (chunk.last && chunk.first && length > HeaderTrailerOffset) {
            trailer = data[HeaderTrailerOffset] != 0;
        } else if (chunk.last && !chunk.first) {
            const FileStream* stream = continuedStream(Direction::Decrypt, std::nullopt);
            trailer = stream == nullptr || stream->crcInTrailer;
        }
        const size_t overhead = (chunk.first ? StreamHeaderSize : 0) + (trailer ? CrcSize : 0);
        if (length < overhead) {
            return recordError(code::DataTooShort, nullptr);
        }
        *output_length = static_cast<uint32_t>(length - overhead);
        return code::Ok;
    }
    const uint32_t capacity = *output_length;
    *output_length = 0;
    if (chunk.first) {
        endStream();
    }
    ReaderHandle* reader = firstReader();
    std::span<const uint8_t> body(data, length);
    FileStream* stream = nullptr;
    if (chunk.first) {
        const std::optional<SessionRequest> request = sessionRequest(mode, pass_phrase, group_name);
        if (!request) {
            return recordError(code::BadArgument, nullptr);
        }
        if (reader == nullptr) {
            return recordError(code::NoDeviceOrWrongSize, nullptr);
        }
        stream = &currentStream().emplace();
        stream->direction = Direction::Decrypt;
        const DecryptionStart start = startDecryption(reader, *request, body, *stream);
        if (start.code != code::Ok) {
            return failStream(start.code, reader);
        }
        holdLock(reader, Hold::Stream);
        body = body.subspan(start.consumed);
    } else {
        stream = continuedStream(Direction::Decrypt, std::nullopt);
        if (stream == nullptr) {
            return failStream(code::BadArgument, nullptr);
        }
        if (!stream->cipher && reader == nullptr) {
            return failStream(code::NoDeviceOrWrongSize, nullptr);
        }
    }
    uint32_t expectedCrc = stream->headerCrc;
    if (chunk.last && stream->crcInTrailer) {
        if (body.size() < CrcSize) {
            return failStream(code::DataTooShort, reader);
        }
        expectedCrc = readLittleEndian32(body.last(CrcSize));
        body = body.first(body.size() - CrcSize);
    }
    const ChunkOutput produced(output, capacity, body.size());
    if (LibResult failed = transformChunk(*stream, reader, body, produced.bytes(), chunk.last)) {
        return failStream(failed, reader);
    }
    if (chunk.last) {
        const bool intact = stream->crc == expectedCrc;
        endStream();
        if (!intact) {
            wipeBytes(produced.bytes().data(), produced.bytes().size());
            return recordError(code::IntegrityFailed, reader);
        }
    }
    return deliver(produced, output_length, reader);
}
