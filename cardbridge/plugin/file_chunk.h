// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cardbridge {

// Writes one chunk of an encrypted or decrypted file, in parts as they become ready. With create the file is made
// anew (or cut to nothing) and starts with the header when there is one; otherwise the chunk is appended, creating
// the file when it is missing. Nothing is opened before the first part (or finish when there is none), so a chunk
// that fails before it leaves the file as it was.
//
// The file stays open from one chunk to the next of the same stream and is closed after the stream's last chunk or
// a failure: a file is opened once, not once per chunk. A chunk for another path, or for a path that no longer names
// the open file, opens its path anew. Chunks are written one at a time (the device channel's calls are serial).
class FileChunkWriter {
public:
    FileChunkWriter(std::string path, bool create, bool lastChunk, const uint8_t* header, uint32_t headerLength);
    // A chunk that was not finished failed: its stream's file is closed.
    ~FileChunkWriter();
    FileChunkWriter(const FileChunkWriter&) = delete;
    FileChunkWriter& operator=(const FileChunkWriter&) = delete;

    void write(const uint8_t* data, uint32_t length);
    // The channel's answer for the chunk: 0 when every byte reached the file (flushed, or closed after the last
    // chunk), 1 when anything failed (open, header, data, flush or close).
    int finish();

private:
    bool open();

    std::string m_path;
    bool m_create;
    bool m_lastChunk;
    const uint8_t* m_header;
    uint32_t m_headerLength;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
    bool m_finished = false;
};

}  // namespace cardbridge
