// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>

class ReaderConnection;
class SecretText;

// Where a running pipeline reports: after each chunk the map {"percent": fraction, "time_left": seconds}; the worker
// also sends its final text here.
using Port = std::function<void(const QVariant& message)>;

// Feeds a file to the device chunk by chunk through the reader client; the device channel writes the output.
// Both operations complete with true or throw OperationError. cancel() may be called from any thread; the pipeline
// looks at it between chunks.
class FilePipeline {
public:
    // The device enciphers at most this many bytes an APDU, and cuts each call's data from its start.
    static constexpr int devicePiece = 232;
    // Normal mode: four whole pieces a call, so only a file's last call can end in a short APDU (a multiple of 8, as
    // the cipher's blocks need).
    static constexpr int chunkSize = 4 * devicePiece;
    static constexpr int fastChunkSize = 10 * 1024 * 1024;
    // Decryption holds back the last bytes of each read: the body's trailer must reach the device with the last call.
    static constexpr int heldBackBytes = 8;
    // A decryption call carries the bytes held back before its chunk, so its chunk is that much shorter.
    static constexpr int decryptionChunkSize = chunkSize - heldBackBytes;

    enum ChunkFlag : int {
        flagFast = 0x001,
        flagFirst = 0x100,
        flagLast = 0x200,
    };

    void cancel() { m_cancel = true; }
    bool isCancelled() const { return m_cancel; }

    bool EncryptFile(const Port* port, ReaderConnection& client, const QString& srcFilePath, const QString& dstFileUri,
                     int mode, const SecretText& pas_phr, const QString& group_name, bool is_fast);
    bool DecryptFile(const Port* port, ReaderConnection& client, const QString& srcFilePath, const QString& dstFileUri,
                     int mode, const SecretText& pas_phr, const QString& group_name);

private:
    std::atomic<bool> m_cancel{false};
};

// The progress message of the pipeline and its reading.
QVariantMap progressMessage(double fraction, double timeLeft);
