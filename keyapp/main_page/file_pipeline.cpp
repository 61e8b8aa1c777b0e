// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_pipeline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <vector>

#include "base/secret_text.h"
#include "base/texts.h"
#include "card_utils/user_action.h"
#include "operation_error.h"
#include "parse_enc_file/parse_enc_file.h"
#include "reader_connection/reader_connection.h"
#include "time_left.h"

namespace {

constexpr int fastModeByte = 4;
constexpr uint8_t fastModeBit = 0x01;
// The device channel's answer when the output file could not be written.
constexpr int64_t resultFileWriteFailed = 1;

struct Source {
    QFile file;
    int64_t size = 0;
};

void openSource(Source& source, const QString& path) {
    const QFileInfo info(path);
    source.size = info.size();
    source.file.setFileName(path);
    if (path.isEmpty() || !info.isFile() || source.size == 0 || !source.file.open(QIODevice::ReadOnly))
        throw OperationError(QStringLiteral("Ошибка при чтении файла."));
}

// Fills `count` bytes at `into` unless the file ends first; answers how many were read. The pipeline reuses its
// buffers: fresh 10 MiB ones for every chunk cost more than the copies they hold.
int64_t readInto(QFile& file, char* into, int64_t count) {
    int64_t total = 0;
    while (total < count) {
        const int64_t got = file.read(into + total, count - total);
        if (got < 0) throw OperationError(QStringLiteral("Ошибка при чтении файла."));
        if (got == 0) break;
        total += got;
    }
    return total;
}

// Chunks from this size on are read ahead: on another thread, while the device channel works on the chunk before.
constexpr int64_t readAheadFrom = 1 << 20;

// The read of a chunk, started now on another thread when the chunk is large; a small one is read when its result is
// asked for, as a thread would cost more than the read.
std::future<int64_t> readAhead(QFile& file, uint8_t* into, int64_t count) {
    const auto policy = count >= readAheadFrom ? std::launch::async : std::launch::deferred;
    return std::async(policy, [&file, into, count] { return readInto(file, reinterpret_cast<char*>(into), count); });
}

// Sub-millisecond: a 1 KiB chunk can take less than one.
double elapsedMs(const QElapsedTimer& stopwatch) { return static_cast<double>(stopwatch.nsecsElapsed()) / 1e6; }

void report(const Port* port, int64_t processed, int64_t size, double timeLeft) {
    if (port) (*port)(progressMessage(static_cast<double>(processed) / static_cast<double>(size), timeLeft));
}

}  // namespace

QVariantMap progressMessage(double fraction, double timeLeft) {
    return {{QStringLiteral("percent"), fraction}, {QStringLiteral("time_left"), timeLeft}};
}

bool FilePipeline::EncryptFile(const Port* port, ReaderConnection& client, const QString& srcFilePath,
                               const QString& dstFileUri, int mode, const SecretText& pas_phr,
                               const QString& group_name, bool is_fast) {
    m_cancel = false;
    Source source;
    openSource(source, srcFilePath);
    const int64_t chunk = is_fast ? fastChunkSize : chunkSize;
    // Lent to the channel call, so neither copied nor allocated again per chunk; the spare one takes the next chunk
    // meanwhile.
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    std::vector<uint8_t> spare(static_cast<size_t>(chunk));
    std::future<int64_t> pending;
    // The plain data is wiped before its buffers are freed, also when the operation fails, once the read ahead ends.
    const auto wipeChunks = [&] {
        if (pending.valid()) pending.wait();
        wipe(buffer);
        wipe(spare);
    };
    try {
        QElapsedTimer stopwatch;
        stopwatch.start();
        TimeLeftEstimator estimate(source.size);
        int64_t processed = 0;
        pending = readAhead(source.file, buffer.data(), chunk);
        for (bool first = true;; first = false) {
            if (m_cancel) throw OperationError(SharedText::operationAborted);
            int flag = is_fast ? flagFast : 0;
            QByteArray header;
            if (first) {
                header = MakeFileHeader(QFileInfo(srcFilePath).fileName());
                flag |= flagFirst;
            }
            const int64_t read = pending.get();
            const bool last = read < chunk;
            if (last) {
                flag |= flagLast;
                buffer.resize(static_cast<size_t>(read));
            } else {
                pending = readAhead(source.file, spare.data(), chunk);
            }
            const int64_t result = client.readerEncryptFile(buffer, dstFileUri, mode, pas_phr, group_name, flag,
                                                            first ? &header : nullptr);
            // The library's own text says what went wrong; the code stays for whoever reports it.
            if (result != 0)
                throw OperationError(
                    QStringLiteral("Ошибка при обработке файла. %1 (%2)").arg(client.readerGetError()).arg(result));
            processed += read;
            report(port, processed, source.size, estimate.update(processed, elapsedMs(stopwatch)));
            if (last) break;
            std::swap(buffer, spare);
        }
    } catch (const std::exception& failure) {
        wipeChunks();
        throw OperationError(QStringLiteral("Ошибка при зашифровании файла. ") + exceptionText(failure));
    }
    wipeChunks();
    return true;
}

bool FilePipeline::DecryptFile(const Port* port, ReaderConnection& client, const QString& srcFilePath,
                               const QString& dstFileUri, int mode, const SecretText& pas_phr,
                               const QString& group_name) {
    m_cancel = false;
    Source source;
    openSource(source, srcFilePath);
    try {
        int64_t chunk = decryptionChunkSize;
        // Lent to the channel call, so neither copied nor allocated again per chunk; the spare one takes the next chunk
        // meanwhile. The bytes held back from the previous read wait beside them and go to the front.
        std::vector<uint8_t> buffer;
        std::vector<uint8_t> spare;
        std::future<int64_t> pending;
        std::array<uint8_t, heldBackBytes> heldBack{};
        int carry = 0;
        int64_t processed = 0;
        QElapsedTimer stopwatch;
        stopwatch.start();
        TimeLeftEstimator estimate(source.size);
        bool switchedToFast = false;
        for (bool first = true;; first = false) {
            if (m_cancel) throw OperationError(SharedText::operationAborted);
            const int64_t stepChunk = chunk;
            if (first) {
                buffer.resize(static_cast<size_t>(stepChunk + heldBackBytes));
                pending = readAhead(source.file, buffer.data(), stepChunk + heldBackBytes);
            }
            const int64_t read = pending.get();
            std::copy_n(heldBack.begin(), carry, buffer.begin());
            const bool last = read < stepChunk + heldBackBytes;
            const int flag = (first ? flagFirst : 0) | (last ? flagLast : 0);
            if (!last) std::copy_n(buffer.begin() + carry + stepChunk, heldBackBytes, heldBack.begin());
            buffer.resize(static_cast<size_t>(carry + (last ? read : stepChunk)));
            switchedToFast = false;
            if (first) {
                const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(buffer.data()),
                                                                static_cast<int>(buffer.size()));
                if (const auto header = ParseFileHeader(view)) {
                    const auto headerLength = std::min(buffer.size(), static_cast<size_t>(header->headerLength()));
                    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(headerLength));
                }
                if (buffer.size() <= fastModeByte) throw OperationError(QStringLiteral("Ошибка при чтении файла."));
                if (buffer[fastModeByte] & fastModeBit) {
                    chunk = fastChunkSize;
                    switchedToFast = true;
                }
            }
            if (!last) {
                spare.resize(static_cast<size_t>(heldBackBytes + chunk + heldBackBytes));
                pending = readAhead(source.file, spare.data() + heldBackBytes, chunk + heldBackBytes);
            }
            const int64_t result = client.readerDecryptFile(buffer, dstFileUri, mode, pas_phr, group_name, flag);
            if (result == resultFileWriteFailed) throw OperationError(QStringLiteral("Ошибка при записи файла."));
            if (result != 0) throw OperationError(client.readerGetError());
            processed += read;
            if (!last) {
                carry = heldBackBytes;
                std::swap(buffer, spare);
            }
            const double timeLeft = estimate.update(processed, elapsedMs(stopwatch));
            // After a fast stream's first small chunk no rate says anything yet about its 10 MiB ones.
            report(port, processed, source.size, switchedToFast ? 0.0 : timeLeft);
            if (last) return true;
        }
    } catch (const std::exception& failure) {
        throw OperationError(QStringLiteral("Ошибка при расшифровании файла. ") + exceptionText(failure));
    }
}
