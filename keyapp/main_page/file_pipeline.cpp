#include "file_pipeline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "card_utils/user_action.h"
#include "operation_error.h"
#include "parse_enc_file/parse_enc_file.h"
#include "reader_connection/reader_connection.h"

namespace {

constexpr int fastModeByte = 4;
constexpr char fastModeBit = 0x01;
// The device channel's answer when the output file could not be written.
constexpr int64_t resultFileWriteFailed = 1;

const QString cancelledText = QStringLiteral("Операция прервана");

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

void report(const Port* port, int64_t processed, int64_t size, double timeLeft) {
    if (port) (*port)(progressMessage(static_cast<double>(processed) / static_cast<double>(size), timeLeft));
}

}  // namespace

QVariantMap progressMessage(double fraction, double timeLeft) {
    return {{QStringLiteral("percent"), fraction}, {QStringLiteral("time_left"), timeLeft}};
}

bool FilePipeline::EncryptFile(const Port* port, ReaderConnection& client, const QString& srcFilePath,
                               const QString& dstFileUri, int mode, const QString& pas_phr, const QString& group_name,
                               bool is_fast) {
    m_cancel = false;
    Source source;
    openSource(source, srcFilePath);
    const int64_t chunk = is_fast ? fastChunkSize : chunkSize;
    try {
        QElapsedTimer stopwatch;
        stopwatch.start();
        int64_t msPerChunk = -1;
        int64_t processed = 0;
        QByteArray buffer(static_cast<int>(chunk), Qt::Uninitialized);
        for (bool first = true;; first = false) {
            if (m_cancel) throw OperationError(cancelledText);
            int flag = is_fast ? flagFast : 0;
            QByteArray header;
            if (first) {
                header = MakeFileHeader(QFileInfo(srcFilePath).fileName());
                flag |= flagFirst;
            }
            const QByteArray bytes = QByteArray::fromRawData(
                buffer.constData(), static_cast<int>(readInto(source.file, buffer.data(), chunk)));
            const bool last = bytes.size() < chunk;
            if (last) flag |= flagLast;
            const int64_t result =
                client.readerEncryptFile(bytes, dstFileUri, mode, pas_phr, group_name, flag, first ? &header : nullptr);
            if (result != 0) throw OperationError(QStringLiteral("Ошибка при обработке файла. (%1)").arg(result));
            processed += bytes.size();
            // Milliseconds: whole seconds of a 1 KiB chunk round to 0 and would promise no time left.
            if (msPerChunk < 0) msPerChunk = stopwatch.elapsed();
            const double timeLeft = static_cast<double>(source.size - processed) / static_cast<double>(chunk) *
                                    static_cast<double>(msPerChunk) / 1000.0;
            report(port, processed, source.size, timeLeft);
            if (last) return true;
        }
    } catch (const std::exception& failure) {
        throw OperationError(QStringLiteral("Ошибка при зашифровании файла. ") + exceptionText(failure));
    }
}

bool FilePipeline::DecryptFile(const Port* port, ReaderConnection& client, const QString& srcFilePath,
                               const QString& dstFileUri, int mode, const QString& pas_phr, const QString& group_name) {
    m_cancel = false;
    Source source;
    openSource(source, srcFilePath);
    try {
        int64_t chunk = chunkSize;
        // The bytes held back from the previous read stay at the front of the buffer.
        QByteArray buffer;
        int carry = 0;
        int64_t processed = 0;
        QElapsedTimer stopwatch;
        stopwatch.start();
        bool timing = true;
        bool switchedToFast = false;
        int64_t msPerChunk = 0;
        for (bool first = true;; first = false) {
            if (m_cancel) throw OperationError(cancelledText);
            if (switchedToFast) {
                stopwatch.restart();
                timing = true;
            }
            const int64_t stepChunk = chunk;
            buffer.resize(static_cast<int>(carry + stepChunk + heldBackBytes));
            const int64_t read = readInto(source.file, buffer.data() + carry, stepChunk + heldBackBytes);
            const bool last = read < stepChunk + heldBackBytes;
            const int flag = (first ? flagFirst : 0) | (last ? flagLast : 0);
            QByteArray data =
                QByteArray::fromRawData(buffer.constData(), static_cast<int>(carry + (last ? read : stepChunk)));
            switchedToFast = false;
            if (first) {
                if (const auto header = ParseFileHeader(data))
                    data = data.mid(static_cast<int>(header->headerLength()));
                if (data.size() <= fastModeByte) throw OperationError(QStringLiteral("Ошибка при чтении файла."));
                if (data[fastModeByte] & fastModeBit) {
                    chunk = fastChunkSize;
                    switchedToFast = true;
                }
            }
            const int64_t result = client.readerDecryptFile(data, dstFileUri, mode, pas_phr, group_name, flag);
            if (result == resultFileWriteFailed) throw OperationError(QStringLiteral("Ошибка при записи файла."));
            if (result != 0) throw OperationError(client.readerGetError());
            processed += read;
            if (!last) {
                std::memmove(buffer.data(), buffer.constData() + carry + stepChunk, heldBackBytes);
                carry = heldBackBytes;
            }
            if (timing) {
                msPerChunk = stopwatch.elapsed();
                timing = false;
            }
            const double timeLeft = switchedToFast
                                        ? 0.0
                                        : static_cast<double>(source.size - processed) / static_cast<double>(chunk) *
                                              static_cast<double>(msPerChunk) / 1000.0;
            report(port, processed, source.size, timeLeft);
            if (last) return true;
        }
    } catch (const std::exception& failure) {
        throw OperationError(QStringLiteral("Ошибка при расшифровании файла. ") + exceptionText(failure));
    }
}
