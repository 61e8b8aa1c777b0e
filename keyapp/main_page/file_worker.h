// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVariantMap>
#include <thread>

#include "file_pipeline.h"

namespace hostkit {
class BinaryMessenger;
}

// The worker's entry point: rebuilds a reader client from the start message's "readerConnection" (JSON text), runs
// EncryptFile ("is_enc") or DecryptFile with the keys "srcFilePath", "dstFileUri", "mode", "pas_phr", "group_name"
// and "is_fast", reporting progress to port, and ends with "OK", "ERROR" or the failure's text form.
void EncryptFileIsolate(hostkit::BinaryMessenger* messenger, const QVariantMap& start, const Port& port,
                        FilePipeline& pipeline);

// A file operation on a thread of its own that shares nothing with the caller but messages. Messages reach toUi on
// the worker's thread, and the answer to a cancel on the caller's: toUi must take calls from both.
class FileWorker {
public:
    FileWorker(hostkit::BinaryMessenger* messenger, QVariantMap start, Port toUi);
    // Cancels a running operation and waits for the thread.
    ~FileWorker();
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    // Any message cancels: the pipeline stops before its next chunk and the caller hears "Операция прервана" at once.
    void send(const QVariant& message);

private:
    FilePipeline m_pipeline;
    Port m_toUi;
    std::thread m_thread;
};
