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
// costs page faults and zeroing on a par with the cipher. The bytes are wiped as soon as the chunk is done, and the
// storage is given back after the file's last chunk.
class ChunkOutput {
public:
    ChunkOutput(uint32_t length, bool lastChunk) : m_length(length), m_release(lastChunk) {
        if (storage().size() < length) storage().resize(length);
    }
    ChunkOutput(const ChunkOutput&) = delete;
    ChunkOutput& operator=(const ChunkOutput&) = delete;
    ~ChunkOutput() {
        virel::card::wipeBytes(storage().data(), m_length);
        if (m_release) SecureBuffer().swap(storage());
    }

    uint8_t* data() { return storage().data(); }

private:
    // One per thread: the chunks of a file are handled one after the other, never two at once on one thread.
    static SecureBuffer& storage() {
        thread_local SecureBuffer buffer;
        return buffer;
    }

    uint32_t m_length;
    bool m_release;
};

// Host-cipher encryption of a large chunk goes through the library in pieces of whole blocks (the stream is the same as
// from one call), and each piece's output is written on another thread while the next is enciphered: the write no
// longer adds to the time of the serial cipher. Decryption is not cut here: where its cuts may fall depends on the
// stream's earlier chunks.
constexpr uint32_t encryptionPiece = 2u << 20;

struct ChunkCall {
    const uint8_t* data;
    uint32_t length;
    uint32_t mode;
    const char* passPhrase;
    const char* groupName;
    uint32_t flags;
};

// Nothing when no writing thread could be had; the chunk is then done in one call.
std::optional<int32_t> encryptAndWriteInPieces(const ChunkCall& call, uint8_t* output, uint32_t capacity,
                                               FileChunkWriter& writer) {
    std::mutex mutex;
    std::condition_variable progressed;
    uint32_t produced = 0;
    bool ended = false;
    std::thread writing;
    try {
        writing = std::thread([&] {
            for (uint32_t written = 0;;) {
                uint32_t upTo = 0;
                bool end = false;
                {
                    std::unique_lock lock(mutex);
                    progressed.wait(lock, [&] { return produced > written || ended; });
                    upTo = produced;
                    end = ended;
                }
                if (upTo > written) writer.write(output + written, upTo - written);
                written = upTo;
                if (end) return;
            }
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    LibResult code = 0;
    for (uint32_t offset = 0, outputOffset = 0; offset < call.length && code == 0;) {
        const uint32_t piece = std::min(encryptionPiece, call.length - offset);
        uint32_t flags = call.flags;
        if (offset > 0) flags &= ~uint32_t{FileChunkFirst};
        if (offset + piece < call.length) flags &= ~uint32_t{FileChunkLast};
        uint32_t pieceOutput = capacity - outputOffset;
        code = EncryptFileData(call.data + offset, piece, output + outputOffset, &pieceOutput, call.mode,
                               call.passPhrase, call.groupName, flags);
        if (code == 0) {
            offset += piece;
            outputOffset += pieceOutput;
            std::lock_guard lock(mutex);
            produced = outputOffset;
        }
        progressed.notify_one();
    }
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    progressed.notify_one();
    writing.join();
    if (code != 0) return static_cast<int32_t>(code);
    return writer.finish();
}

using FileDataFunction = LibResult (*)(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* outputLength,
                                       uint32_t mode, const char* passPhrase, const char* groupName, uint32_t flags);

EncodableValue fileRow(FileDataFunction function, const ChannelArguments& arguments, bool withHeader) {
    static const std::vector<uint8_t> noHeader;
    const std::vector<uint8_t>& chunk = arguments.GetBytesArg("enc_buf");
    const std::string& destination = arguments.GetStringArg("dst_file");
    const std::string& passPhrase = arguments.GetStringArg("pas_phr");
    const std::string& groupName = arguments.GetStringArg("group_name");
    const uint32_t mode = unsignedArg(arguments, "mode");
    const uint32_t flags = unsignedArg(arguments, "flag");
    const std::vector<uint8_t>& header = withHeader ? arguments.GetBytesArg("file_header") : noHeader;
    const uint8_t* chunkData = chunk.empty() ? nullptr : chunk.data();
    const auto chunkLength = static_cast<uint32_t>(chunk.size());

    uint32_t outputLength = 0;
    if (const LibResult sized = function(chunkData, chunkLength, nullptr, &outputLength, mode, passPhrase.c_str(),
                                         groupName.c_str(), flags)) {
        return static_cast<int32_t>(sized);
    }
    ChunkOutput output(outputLength, (flags & FileChunkLast) != 0);
    FileChunkWriter writer(destination, (flags & FileChunkFirst) != 0, header.empty() ? nullptr : header.data(),
                           static_cast<uint32_t>(header.size()));
    if (function == EncryptFileData && (flags & FileChunkHostCipher) != 0 && chunkLength >= 2 * encryptionPiece) {
        const ChunkCall call{chunkData, chunkLength, mode, passPhrase.c_str(), groupName.c_str(), flags};
        if (const auto answer = encryptAndWriteInPieces(call, output.data(), outputLength, writer)) return *answer;
    }
    if (const LibResult produced = function(chunkData, chunkLength, output.data(), &outputLength, mode,
                                            passPhrase.c_str(), groupName.c_str(), flags)) {
        return static_cast<int32_t>(produced);
    }
    writer.write(output.data(), outputLength);
    return writer.finish();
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
