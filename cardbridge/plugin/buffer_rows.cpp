// SPDX-License-Identifier: GPL-3.0-or-later
#include "buffer_rows.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "file_chunk.h"
#include "lib_result.h"
#include "secure_buffer.h"
#include "virel_card.h"

namespace cardbridge {

namespace {

using hostkit::EncodableList;
using hostkit::EncodableValue;
using virel::card::SecureBuffer;

constexpr uint32_t textBufferSize = 1000;
constexpr uint32_t groupTextCapacity = 256;
// Offsets into the notepad file are 16-bit: no read can ask for more than this.
constexpr int32_t notepadAddressSpace = 0x10000;
// Room for a whole device export; doubled (with a fresh export) while the library says it does not fit.
constexpr uint32_t duplicateTextInitialCapacity = 16 * 1024;
constexpr uint32_t duplicateTextMaximumCapacity = 16 * 1024 * 1024;

char* textData(SecureBuffer& buffer) { return reinterpret_cast<char*>(buffer.data()); }

// The text in the buffer up to its first NUL, never past the buffer's end.
std::string textUpToNul(const SecureBuffer& buffer) {
    const char* text = reinterpret_cast<const char*>(buffer.data());
    return std::string(text, strnlen(text, buffer.size()));
}

uint32_t unsignedArg(const ChannelArguments& arguments, const std::string& key) {
    return static_cast<uint32_t>(arguments.GetIntArg(key));
}

using MessageFunction = LibResult (*)(const char* text, char* output, uint32_t* size, uint32_t mode,
                                      const char* passPhrase, const char* groupName);

EncodableValue messageRow(MessageFunction function, const ChannelArguments& arguments) {
    const std::string& message = arguments.GetStringArg("mes");
    const std::string& passPhrase = arguments.GetStringArg("pas_phr");
    const std::string& groupName = arguments.GetStringArg("group_name");
    const uint32_t mode = unsignedArg(arguments, "mode");
    uint32_t length = 0;
    if (function(message.c_str(), nullptr, &length, mode, passPhrase.c_str(), groupName.c_str()) != 0) {
        return std::string();
    }
    SecureBuffer buffer(length);
    std::string result;
    if (function(message.c_str(), textData(buffer), &length, mode, passPhrase.c_str(), groupName.c_str()) == 0) {
        result = textUpToNul(buffer);
    }
    return result;
}

// The output of one file chunk. Its storage is kept for the file's next chunk: a fresh 10 MiB buffer for every chunk
// costs page faults and zeroing on a par with the cipher. What went into the file needs no wipe (the user keeps it
// there); the output of a chunk that failed is wiped, and the storage is given back after the file's last chunk.
class ChunkOutput {
public:
    explicit ChunkOutput(bool lastChunk) : m_release(lastChunk) {}
    ChunkOutput(const ChunkOutput&) = delete;
    ChunkOutput& operator=(const ChunkOutput&) = delete;
    ~ChunkOutput() {
        if (!m_written) virel::card::wipeBytes(storage().data(), m_length);
        if (m_release) std::vector<uint8_t>().swap(storage());
    }

    // Room for at least `length` bytes; what it held before is gone.
    uint8_t* data(uint32_t length) {
        if (storage().size() < length) storage().resize(length);
        m_length = std::max(m_length, length);
        return storage().data();
    }
    // Answers the chunk's result, noting whether its output reached the file.
    int32_t written(int32_t result) {
        m_written = result == 0;
        return result;
    }

private:
    // One per thread: the chunks of a file are handled one after the other, never two at once on one thread.
    static std::vector<uint8_t>& storage() {
        thread_local std::vector<uint8_t> buffer;
        return buffer;
    }

    uint32_t m_length = 0;
    bool m_release;
    bool m_written = false;
};

using FileDataFunction = LibResult (*)(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* outputLength,
                                       uint32_t mode, const char* passPhrase, const char* groupName, uint32_t flags);

struct ChunkCall {
    FileDataFunction function;
    const uint8_t* data;
    uint32_t length;
    uint32_t mode;
    const char* passPhrase;
    const char* groupName;
    uint32_t flags;
};

// A large host-cipher chunk goes through the library in pieces of whole blocks (the stream is the same as from one
// call), and each piece's output is written on another thread while the next is enciphered or deciphered: the write no
// longer adds to the cipher's time. Two pieces are all the output memory a chunk takes, so a piece is as small as
// keeps decryption's threads all busy; encryption, one serial chain, loses nothing at that size either.
constexpr uint32_t piece = 1u << 20;

// Where a decryption chunk may be cut: at whole blocks from the start of the stream's cipher text, which follows the
// 48-byte stream header and, for a group stream with the host cipher, the 32-byte enciphered session key. The chunks
// of a stream are followed from its first one (the channel's calls come one at a time); nothing is cut in a stream
// not seen from its start or with the device cipher.
constexpr uint32_t streamHeaderBytes = 48;
constexpr uint32_t encipheredKeyBytes = 32;
constexpr uint32_t hostCipherFlagByte = 4;
constexpr uint32_t groupMode = 3;
constexpr uint32_t cipherBlock = 8;

struct DecryptionStream {
    bool hostCipher = false;
    uint64_t cipherBytes = 0;
};

DecryptionStream& decryptionStream() {
    static DecryptionStream stream;
    return stream;
}

// How many bytes of the chunk come before its first cut (the first piece's share beyond a whole piece), or nothing
// when the chunk may not be cut. Moves the stream on past the chunk.
std::optional<uint32_t> decryptionCutsFrom(const ChunkCall& call) {
    DecryptionStream& stream = decryptionStream();
    uint32_t prefix = 0;
    if ((call.flags & FileChunkFirst) != 0) {
        stream = {};
        stream.hostCipher = call.length >= streamHeaderBytes && (call.data[hostCipherFlagByte] & FileChunkHostCipher);
        prefix = streamHeaderBytes + (stream.hostCipher && call.mode == groupMode ? encipheredKeyBytes : 0);
    }
    const bool aligned = stream.hostCipher && stream.cipherBytes % cipherBlock == 0;
    stream.cipherBytes += call.length - std::min(call.length, prefix);
    if (!aligned || call.length < prefix + 2 * piece) return std::nullopt;
    return prefix;
}

// The most a piece's output can be longer than its input: the stream header, a group's enciphered key, the CRC.
constexpr uint32_t pieceOverhead = streamHeaderBytes + encipheredKeyBytes + 4;

// The pieces' output goes through two slots: one is filled while the other is written, so the output needs two
// pieces' room, not the chunk's. Nothing when no writing thread could be had; the chunk is then done in one call.
std::optional<int32_t> transformAndWriteInPieces(const ChunkCall& call, uint32_t prefix, ChunkOutput& output,
                                                 FileChunkWriter& writer) {
    constexpr uint32_t slots = 2;
    const uint32_t slotSize = prefix + piece + pieceOverhead;
    uint8_t* const room = output.data(slots * slotSize);
    std::mutex mutex;
    std::condition_variable progressed;
    uint32_t lengths[slots] = {};
    uint64_t filled = 0;
    uint64_t written = 0;
    bool ended = false;
    std::thread writing;
    try {
        writing = std::thread([&] {
            std::unique_lock lock(mutex);
            for (;;) {
                progressed.wait(lock, [&] { return filled > written || ended; });
                if (filled == written) return;
                const uint32_t slot = written % slots;
                lock.unlock();
                writer.write(room + slot * slotSize, lengths[slot]);
                lock.lock();
                ++written;
                progressed.notify_all();
            }
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    LibResult code = 0;
    for (uint32_t offset = 0; offset < call.length && code == 0;) {
        const uint32_t length = std::min(offset == 0 ? prefix + piece : piece, call.length - offset);
        uint32_t flags = call.flags;
        if (offset > 0) flags &= ~uint32_t{FileChunkFirst};
        if (offset + length < call.length) flags &= ~uint32_t{FileChunkLast};
        uint32_t slot = 0;
        {
            std::unique_lock lock(mutex);
            progressed.wait(lock, [&] { return filled - written < slots; });
            slot = filled % slots;
        }
        uint32_t pieceOutput = slotSize;
        code = call.function(call.data + offset, length, room + slot * slotSize, &pieceOutput, call.mode,
                             call.passPhrase, call.groupName, flags);
        if (code == 0) {
            offset += length;
            std::lock_guard lock(mutex);
            lengths[slot] = pieceOutput;
            ++filled;
        }
        progressed.notify_all();
    }
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    progressed.notify_all();
    writing.join();
    if (code != 0) return static_cast<int32_t>(code);
    return writer.finish();
}

EncodableValue fileRow(FileDataFunction function, const ChannelArguments& arguments, bool withHeader) {
    const std::span<const uint8_t> chunk = arguments.GetBytesArg("enc_buf");
    const std::string& destination = arguments.GetStringArg("dst_file");
    const std::string& passPhrase = arguments.GetStringArg("pas_phr");
    const std::string& groupName = arguments.GetStringArg("group_name");
    const uint32_t flags = unsignedArg(arguments, "flag");
    const std::span<const uint8_t> header =
        withHeader ? arguments.GetBytesArg("file_header") : std::span<const uint8_t>();
    const ChunkCall call{function,
                         chunk.empty() ? nullptr : chunk.data(),
                         static_cast<uint32_t>(chunk.size()),
                         unsignedArg(arguments, "mode"),
                         passPhrase.c_str(),
                         groupName.c_str(),
                         flags};
    const std::optional<uint32_t> decryptionPrefix =
        function == DecryptFileData ? decryptionCutsFrom(call) : std::nullopt;

    uint32_t outputLength = 0;
    if (const LibResult sized = function(call.data, call.length, nullptr, &outputLength, call.mode, call.passPhrase,
                                         call.groupName, flags)) {
        return static_cast<int32_t>(sized);
    }
    ChunkOutput output((flags & FileChunkLast) != 0);
    FileChunkWriter writer(destination, (flags & FileChunkFirst) != 0, (flags & FileChunkLast) != 0,
                           header.empty() ? nullptr : header.data(), static_cast<uint32_t>(header.size()));
    std::optional<int32_t> answer;
    if (decryptionPrefix) {
        answer = transformAndWriteInPieces(call, *decryptionPrefix, output, writer);
    } else if (function == EncryptFileData && (flags & FileChunkHostCipher) != 0 && call.length >= 2 * piece) {
        answer = transformAndWriteInPieces(call, 0, output, writer);
    }
    if (answer) return output.written(*answer);
    uint8_t* const whole = output.data(outputLength);
    if (const LibResult produced =
            function(call.data, call.length, whole, &outputLength, call.mode, call.passPhrase, call.groupName, flags)) {
        return static_cast<int32_t>(produced);
    }
    writer.write(whole, outputLength);
    return output.written(writer.finish());
}

// Entries of status byte, name and NUL. A status byte 0 is sent as 2 so that it cannot end the text.
EncodableList groupEntries(SecureBuffer& entries, uint32_t size) {
    constexpr uint8_t endingStatus = 0;
    constexpr uint8_t sentStatus = 2;
    EncodableList groups;
    const size_t end = std::min<size_t>(size, entries.size());
    size_t position = 0;
    while (position + 1 < end && entries[position + 1] != '\0') {
        const auto* name = reinterpret_cast<const char*>(entries.data() + position + 1);
        const size_t nameLength = strnlen(name, end - position - 1);
        if (entries[position] == endingStatus) {
            entries[position] = sentStatus;
        }
        groups.emplace_back(std::string(reinterpret_cast<const char*>(entries.data() + position), 1 + nameLength));
        position += 1 + nameLength + 1;
    }
    return groups;
}

}  // namespace

EncodableValue getSerialNumberRow(const ChannelArguments&) {
    SecureBuffer buffer(textBufferSize);
    return GetSN(textData(buffer)) == 0 ? textUpToNul(buffer) : std::string();
}

EncodableValue getErrorRow(const ChannelArguments&) {
    SecureBuffer buffer(textBufferSize);
    uint32_t size = textBufferSize;
    return GetError(textData(buffer), &size) == 0 ? textUpToNul(buffer) : std::string();
}

EncodableValue encryptMessageRow(const ChannelArguments& arguments) { return messageRow(EncryptMes, arguments); }

EncodableValue decryptMessageRow(const ChannelArguments& arguments) { return messageRow(DecryptMes, arguments); }

EncodableValue encryptFileRow(const ChannelArguments& arguments) { return fileRow(EncryptFileData, arguments, true); }

EncodableValue decryptFileRow(const ChannelArguments& arguments) { return fileRow(DecryptFileData, arguments, false); }

EncodableValue getGroupListRow(const ChannelArguments&) {
    uint32_t size = 0;
    if (GetGroupList(nullptr, &size) != 0) {
        return EncodableList();
    }
    SecureBuffer entries(size);
    if (GetGroupList(entries.data(), &size) != 0) {
        return EncodableList();
    }
    return groupEntries(entries, size);
}

EncodableValue createRequestForGroupRow(const ChannelArguments& arguments) {
    const std::string& passPhrase = arguments.GetStringArg("pas_phr");
    SecureBuffer buffer(groupTextCapacity);
    uint32_t size = groupTextCapacity;
    return CreateRequestForGroup(passPhrase.c_str(), textData(buffer), &size) == 0 ? textUpToNul(buffer)
                                                                                   : std::string();
}

EncodableValue createInviteForGroupRow(const ChannelArguments& arguments) {
    const std::string& groupName = arguments.GetStringArg("group_name");
    const std::string& groupData = arguments.GetStringArg("group_data");
    SecureBuffer buffer(groupTextCapacity);
    uint32_t size = groupTextCapacity;
    return CreateInviteForGroup(groupName.c_str(), groupData.c_str(), textData(buffer), &size) == 0
               ? textUpToNul(buffer)
               : std::string();
}

EncodableValue readNoteRow(const ChannelArguments& arguments) {
    const int32_t requested = arguments.GetIntArg("size");
    const uint32_t offset = unsignedArg(arguments, "off");
    uint32_t length = static_cast<uint32_t>(requested);
    // A size no notepad read can have gets no buffer: the library refuses the call and records why.
    SecureBuffer buffer(requested > 0 && requested <= notepadAddressSpace ? length : 0);
    if (ReadNote(buffer.empty() ? nullptr : buffer.data(), &length, offset) != 0) {
        return EncodableList();
    }
    EncodableList bytes;
    const size_t count = std::min<size_t>(length, buffer.size());
    bytes.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        bytes.emplace_back(static_cast<int32_t>(buffer[index]));
    }
    return bytes;
}

EncodableValue getNoteInfoRow(const ChannelArguments& arguments) {
    uint32_t first = 0;
    uint32_t second = 0;
    if (GetNoteInf(&first, &second, unsignedArg(arguments, "ver"), arguments.GetBoolArg("is_second") ? 1 : 0) != 0) {
        return EncodableList();
    }
    return EncodableList{static_cast<int32_t>(first), static_cast<int32_t>(second)};
}

EncodableValue getDuplicateDataRow(const ChannelArguments& arguments) {
    const std::string& puk = arguments.GetStringArg("src_puk");
    // Every library call reads the device's export from its start and moves it on, so there is no size query:
    // one call into a buffer meant to hold it all, and a bigger buffer with a fresh export when it did not.
    for (uint32_t capacity = duplicateTextInitialCapacity; capacity <= duplicateTextMaximumCapacity; capacity *= 2) {
        SecureBuffer buffer(capacity);
        uint32_t size = capacity;
        const LibResult result = GetDublData(puk.c_str(), textData(buffer), &size);
        if (result == 0) {
            return textUpToNul(buffer);
        }
        if (result != virel::card::code::OutputTooSmall) {
            break;
        }
    }
    return std::string();
}

}  // namespace cardbridge
