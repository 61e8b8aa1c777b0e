#include "file_chunk.h"

#include <utility>

namespace cardbridge {

namespace {

constexpr int chunkWritten = 0;
constexpr int chunkFailed = 1;

bool writeAll(std::FILE* file, const uint8_t* bytes, uint32_t length) {
    return length == 0 || std::fwrite(bytes, 1, length, file) == length;
}

}  // namespace

FileChunkWriter::FileChunkWriter(std::string path, bool create, const uint8_t* header, uint32_t headerLength)
    : m_path(std::move(path)), m_create(create), m_header(header), m_headerLength(headerLength) {}

FileChunkWriter::~FileChunkWriter() {
    if (m_file != nullptr) std::fclose(m_file);
}

bool FileChunkWriter::open() {
    if (m_file != nullptr || m_failed) return !m_failed;
    m_file = std::fopen(m_path.c_str(), m_create ? "wb" : "ab");
    // A short header must not pass for a written chunk: the user would be told the file is complete.
    m_failed = m_file == nullptr || (m_create && m_header != nullptr && !writeAll(m_file, m_header, m_headerLength));
    return !m_failed;
}

void FileChunkWriter::write(const uint8_t* data, uint32_t length) {
    if (open() && !writeAll(m_file, data, length)) m_failed = true;
}

int FileChunkWriter::finish() {
    open();
    // Bytes that only fail when the buffer goes out at close (a full disk) fail the chunk as well.
    const bool closed = m_file == nullptr || std::fclose(m_file) == 0;
    m_file = nullptr;
    return !m_failed && closed ? chunkWritten : chunkFailed;
}

int WriteFileChunk(const uint8_t* data, uint32_t length, const std::string& path, bool create, const uint8_t* header,
                   uint32_t headerLength) {
    FileChunkWriter writer(path, create, header, headerLength);
    writer.write(data, length);
    return writer.finish();
}

}  // namespace cardbridge
