#pragma once

#include <cstdint>
#include <string>

namespace cardbridge {

// Writes one chunk of an encrypted or decrypted file. With create the file is made anew (or cut to nothing) and
// starts with the header when there is one; otherwise the chunk is appended, creating the file when it is missing.
// 0 when every byte reached the file, 1 when anything failed (open, header, data, flush or close).
int WriteFileChunk(const uint8_t* data, uint32_t length, const std::string& path, bool create, const uint8_t* header,
                   uint32_t headerLength);

}  // namespace cardbridge
