#include "file_chunk.h"

#include <cstdio>

namespace cardbridge {

namespace {

constexpr int chunkWritten = 0;
constexpr int chunkFailed = 1;

bool writeAll(std::FILE* file, const uint8_t* bytes, uint32_t length) {
    return length == 0 || std::fwrite(bytes, 1, length, file) == length;
}

}  // namespace

int WriteFileChunk(const uint8_t* data, uint32_t length, const std::string& path, bool create, const uint8_t* header,
                   uint32_t headerLength) {
    std::FILE* file = std::fopen(path.c_str(), create ? "wb" : "ab");
    if (file == nullptr) {
        return chunkFailed;
    }
    // A short header, or bytes that only fail when the buffer goes out at close (a full disk), must not pass
    // for a written chunk: the user would be told the file is complete.
    bool written = !create || header == nullptr || writeAll(file, header, headerLength);
    written = written && writeAll(file, data, length);
    const bool closed = std::fclose(file) == 0;
    return written && closed ? chunkWritten : chunkFailed;
}

}  // namespace cardbridge
