// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_chunk.h"

#include <sys/stat.h>

#include <utility>

namespace cardbridge {

namespace {

constexpr int chunkWritten = 0;
constexpr int chunkFailed = 1;

bool writeAll(std::FILE* file, const uint8_t* bytes, uint32_t length) {
    return length == 0 || std::fwrite(bytes, 1, length, file) == length;
}

// The file of the stream under way, kept open between its chunks.
struct StreamFile {
    std::string path;
    std::FILE* file = nullptr;
    dev_t device = 0;
    ino_t inode = 0;

    // Bytes that only fail when the buffer goes out at close (a full disk) fail the chunk as well.
    bool close() {
        const bool closed = file == nullptr || std::fclose(file) == 0;
        file = nullptr;
        path.clear();
        return closed;
    }

    // The path still names the file held open: nobody removed or replaced it between two chunks.
    bool holds(const std::string& wanted) const {
        struct stat named {};
        return file != nullptr && path == wanted && ::stat(wanted.c_str(), &named) == 0 && named.st_dev == device &&
               named.st_ino == inode;
    }

    bool open(const std::string& wanted, bool create) {
        close();
        file = std::fopen(wanted.c_str(), create ? "wb" : "ab");
        struct stat opened {};
        if (file == nullptr || ::fstat(fileno(file), &opened) != 0) return false;
        path = wanted;
        device = opened.st_dev;
        inode = opened.st_ino;
        return true;
    }
};

StreamFile& streamFile() {
    static StreamFile file;
    return file;
}

}  // namespace

FileChunkWriter::FileChunkWriter(std::string path, bool create, bool lastChunk, const uint8_t* header,
                                 uint32_t headerLength)
    : m_path(std::move(path)),
      m_create(create),
      m_lastChunk(lastChunk),
      m_header(header),
      m_headerLength(headerLength) {}

FileChunkWriter::~FileChunkWriter() {
    if (!m_finished) streamFile().close();
}

bool FileChunkWriter::open() {
    if (m_file != nullptr || m_failed) return !m_failed;
    StreamFile& stream = streamFile();
    if (m_create || !stream.holds(m_path)) {
        // A short header must not pass for a written chunk: the user would be told the file is complete.
        m_failed = !stream.open(m_path, m_create) ||
                   (m_create && m_header != nullptr && !writeAll(stream.file, m_header, m_headerLength));
    }
    m_file = stream.file;
    return !m_failed;
}

void FileChunkWriter::write(const uint8_t* data, uint32_t length) {
    if (open() && !writeAll(m_file, data, length)) m_failed = true;
}

int FileChunkWriter::finish() {
    m_finished = true;
    open();
    StreamFile& stream = streamFile();
    const bool done = m_lastChunk || m_failed ? stream.close() : std::fflush(stream.file) == 0;
    return !m_failed && done ? chunkWritten : chunkFailed;
}

}  // namespace cardbridge
