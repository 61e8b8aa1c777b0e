#include "bzip2_codec.h"

#include <bzlib.h>

#include <stdexcept>

#include "base/secret_text.h"

namespace {

constexpr int blockSize100k = 9;

}  // namespace

QByteArray bzip2Compress(const QByteArray& data) {
    // libbz2's documented bound for any input.
    unsigned int capacity = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    QByteArray out(static_cast<int>(capacity), '\0');
    const int result = BZ2_bzBuffToBuffCompress(out.data(), &capacity, const_cast<char*>(data.constData()),
                                                static_cast<unsigned int>(data.size()), blockSize100k, 0, 0);
    if (result != BZ_OK) throw std::runtime_error("bzip2 compression failed");
    out.resize(static_cast<int>(capacity));
    return out;
}

std::optional<QByteArray> bzip2Decompress(const QByteArray& compressed, int maxSize) {
    bz_stream stream{};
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
