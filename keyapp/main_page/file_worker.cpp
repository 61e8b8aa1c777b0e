// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_worker.h"

#include <QJsonDocument>
#include <chrono>

#include "base/texts.h"
#include "card_utils/user_action.h"
#include "operation_error.h"
#include "reader_connection/reader_connection.h"

namespace {

// The reader client's wait function; it blocks the worker thread, never the caller's.
void sleepOnWorker(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void EncryptFileIsolate(hostkit::BinaryMessenger* messenger, const QVariantMap& start, const Port& port,
                        FilePipeline& pipeline) {
    // The client is rebuilt on the worker thread from the serialized connection state, so the
    // worker shares no client object with the UI.
    ReaderConnection client(messenger, sleepOnWorker);
    client.fromJson(
        QJsonDocument::fromJson(start.value(QStringLiteral("readerConnection")).toString().toUtf8()).object());
    const QString srcFilePath = start.value(QStringLiteral("srcFilePath")).toString();
    const QString dstFileUri = start.value(QStringLiteral("dstFileUri")).toString();
    const int mode = start.value(QStringLiteral("mode")).toInt();
    // The start message keeps its own copy of the pass phrase, out of our reach.
    const SecretText pasPhr(start.value(QStringLiteral("pas_phr")).toString());
    const QString groupName = start.value(QStringLiteral("group_name")).toString();
    try {
        // Both pipeline calls return only true or throw, so any failure reaches port as its text
        // through the catch.
        const bool done = start.value(QStringLiteral("is_enc")).toBool()
                              ? pipeline.EncryptFile(&port, client, srcFilePath, dstFileUri, mode, pasPhr, groupName,
                                                     start.value(QStringLiteral("is_fast")).toBool())
                              : pipeline.DecryptFile(&port, client, srcFilePath, dstFileUri, mode, pasPhr, groupName);
        port(done ? QStringLiteral("OK") : QStringLiteral("ERROR"));
    } catch (const std::exception& failure) {
        port(exceptionText(failure));
    }
}

// m_thread is declared after m_pipeline and m_toUi, so both exist before the lambda starts.
// Reordering the members would let the thread touch them before they are built.
FileWorker::FileWorker(hostkit::BinaryMessenger* messenger, QVariantMap start, Port toUi)
    : m_toUi(std::move(toUi)), m_thread([this, messenger, start = std::move(start)] {
          EncryptFileIsolate(messenger, start, m_toUi, m_pipeline);
      }) {}

FileWorker::~FileWorker() {
    // Cancelling first means join waits only for the current chunk, not for the rest of the file.
    m_pipeline.cancel();
    m_thread.join();
}

// The message's content is ignored. The worker may still post progress or its final text after
// this abort notice.
void FileWorker::send(const QVariant&) {
    m_pipeline.cancel();
    m_toUi(SharedText::operationAborted);
}
