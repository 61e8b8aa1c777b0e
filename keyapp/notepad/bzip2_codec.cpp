// SPDX-License-Identifier: GPL-3.0-or-later
#include "bzip2_codec.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/secret_text.h"

namespace {

constexpr int blockSize100k = 9;

// libbz2 holds the plain block in its working memory: each piece is wiped before it is freed, its size kept in front.
constexpr size_t sizeField = alignof(std::max_align_t);

void* allocateWiped(void*, int items, int size) {
    const size_t bytes = static_cast<size_t>(items) * static_cast<size_t>(size);
    auto* block = static_cast<char*>(std::malloc(sizeField + bytes));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + sizeField;
}

void freeWiped(void*, void* memory) {
    if (memory == nullptr) return;
    char* block = static_cast<char*>(memory) - sizeField;
    size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    wipe(memory, bytes);
    std::free(block);
}

bz_stream wipedStream() {
    bz_stream stream{};
    stream.bzalloc = allocateWiped;
    stream.bzfree = freeWiped;
    return stream;
}

}  // namespace

QByteArray bzip2Compress(const QByteArray& data) {
    // libbz2's documented bound for any input.
    const auto capacity = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    QByteArray out(static_cast<int>(capacity), '\0');
    bz_stream stream = wipedStream();
    if (BZ2_bzCompressInit(&stream, blockSize100k, 0, 0) != BZ_OK) throw std::runtime_error("bzip2 compression failed");
    stream.next_in = const_cast<char*>(data.constData());
    stream.avail_in = static_cast<unsigned int>(data.size());
    stream.next_out = out.data();
    stream.avail_out = capacity;
    // With room for any output, one call compresses everything.
    const int result = BZ2_bzCompress(&stream, BZ_FINISH);
    BZ2_bzCompressEnd(&stream);
    if (result != BZ_STREAM_END) throw std::runtime_error("bzip2 compression failed");
    out.resize(static_cast<int>(capacity - stream.avail_out));
    return out;
}

std::optional<QByteArray> bzip2Decompress(const QByteArray& compressed, int maxSize) {
    bz_stream stream = wipedStream();
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return std::nullopt;
    // One byte more than allowed tells an oversized stream from one that fills the limit exactly.
    QByteArray out(maxSize + 1, '\0');
    stream.next_in = const_cast<char*>(compressed.constData());
    stream.avail_in = static_cast<unsigned int>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<unsigned int>(out.size());
    const int result = BZ2_bzDecompress(&stream);
    const int produced = out.size() - static_cast<int>(stream.avail_out);
    const bool whole = result == BZ_STREAM_END && stream.avail_in == 0 && produced <= maxSize;
    BZ2_bzDecompressEnd(&stream);
    if (!whole) {
        wipe(out);
        return std::nullopt;
    }
    out.resize(produced);
    return out;
}
