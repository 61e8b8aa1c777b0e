#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cardbridge {

// Writes one chunk of an encrypted or decrypted file. With create the file is made anew (or cut to nothing) and
// starts with the header when there is one; otherwise the chunk is appended, creating the file when it is missing.
// 0 when every byte reached the file, 1 when anything failed (open, header, data, flush or close).
int WriteFileChunk(const uint8_t* data, uint32_t length, const std::string& path, bool create, const uint8_t* header,
                   uint32_t headerLength);

// The same chunk written in parts, as they become ready. The file is opened at the first part (or at finish when
// there is none), so a chunk that fails before its first part leaves the file as it was.
class FileChunkWriter {
public:
    FileChunkWriter(std::string path, bool create, const uint8_t* header, uint32_t headerLength);
    ~FileChunkWriter();
    FileChunkWriter(const FileChunkWriter&) = delete;
    FileChunkWriter& operator=(const FileChunkWriter&) = delete;

    void write(const uint8_t* data, uint32_t length);
    // Closes the file; the answer of WriteFileChunk for everything written.
    int finish();

private:
    bool open();

    std::string m_path;
    bool m_create;
    const uint8_t* m_header;
    uint32_t m_headerLength;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

}  // namespace cardbridge
