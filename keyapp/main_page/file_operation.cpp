// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_operation.h"

#include <QFile>

#include "base/interaction.h"
#include "base/pending_work.h"
#include "base/platform_services.h"
#include "base/texts.h"
#include "card_utils/connection_flow.h"
#include "card_utils/user_action.h"
#include "operation_error.h"
#include "reader_connection/reader_connection.h"

namespace {

// Asked when the user takes a way out of the application while a job runs; a yes cancels the
// pipeline, and the catch below then deletes the partial file at workingPath.
const QString fileOperationRunning =
    QStringLiteral("Операция с файлом ещё выполняется. Прервать её? Незавершённый файл будет удалён.");

// The assumed device speed for the estimate before a normal encryption starts.
constexpr int64_t assumedBytesPerSecond = 1800;

// Truncates toward zero, so 12.9 seconds shows as 12; a missing key reads as 0.
int secondsLeft(const QVariant& message) {
    return static_cast<int>(message.toMap().value(QStringLiteral("time_left")).toDouble());
}

// The share of the source processed, from 0 to 1, as progressMessage builds it.
double fraction(const QVariant& message) { return message.toMap().value(QStringLiteral("percent")).toDouble(); }

}  // namespace

bool runFileJob(CardContext& context, const FileJob& job, FilePipeline& pipeline) {
    const bool encrypting = job.operation == EncOperation::OpEncrypt;
    // A lock meanwhile leaves the operation and its page alone; a way out of the application asks, and stops it.
    bool quitting = false;
    const PendingWork::Hold running(
        context.pendingWork, [] { return true; },
        [&] {
            if (!answeredYes(context.ui, fileOperationRunning)) return false;
            quitting = true;
            pipeline.cancel();
            return true;
        });
    bool progressOpen = false;
    bool wakeLockHeld = false;
    try {
        // Nothing else is held yet, so a failed reconnection only needs the disconnect.
        if (!checkAndReconnectReader(context)) {
            context.reader.readerDisconnect();
            return false;
        }
        context.platform.setWakeLock(true);
        wakeLockHeld = true;
        if (encrypting && !job.fast) {
            // Integer division: a 9000-byte file is estimated at 9000 / 1800 = 5 s, and any file
            // under 1800 bytes at 0 s.
            const QString question = QStringLiteral("Операция займёт приблизительно %1c. Продолжить?")
                                         .arg(job.srcSize / assumedBytesPerSecond);
            if (!answeredYes(context.ui, question)) {
                context.platform.setWakeLock(false);
                context.reader.readerDisconnect();
                return false;
            }
        }
        // The pipeline starts with its cancel flag cleared: a way out taken before it stops it here.
        if (quitting) throw OperationError(SharedText::operationAborted);
        // "Прервать" sets the pipeline's cancel flag; the pipeline sees it before its next chunk
        // and throws, which lands in the catch below.
        context.ui.openFileProgress([&pipeline] { pipeline.cancel(); });
        progressOpen = true;
        // The pipeline takes this by pointer, and the calls below are synchronous, so it outlives
        // every use.
        const Port toDialog = [&context](const QVariant& message) {
            context.ui.updateFileProgress(fraction(message), secondsLeft(message));
        };
        if (encrypting)
            pipeline.EncryptFile(&toDialog, context.reader, job.srcFilePath, job.workingPath, job.args.mode,
                                 job.args.pasPhr, job.args.groupName, job.fast);
        else
            pipeline.DecryptFile(&toDialog, context.reader, job.srcFilePath, job.workingPath, job.args.mode,
                                 job.args.pasPhr, job.args.groupName);
        // Success path: release the device, close the dialog, then drop the wake lock, undoing the
        // steps above in reverse.
        context.reader.readerDisconnect();
        context.ui.closeProgress();
        context.platform.setWakeLock(false);
        return true;
    } catch (const std::exception& failure) {
        // Every failure removes the partial output, including a cancel and a refused PIN. A
        // refused duration question returns earlier, before any output exists.
        QFile::remove(job.workingPath);
        if (progressOpen) context.ui.closeProgress();
        if (wakeLockHeld) context.platform.setWakeLock(false);
        context.reader.readerDisconnect();
        // The user, who chose to quit, needs no word that the operation stopped.
        if (quitting) return false;
        // After a cancel the user sees only the abort text, not the pipeline's wrapped "Ошибка при
        // ..." message.
        const QString text = pipeline.isCancelled() ? SharedText::operationAborted : exceptionText(failure);
        context.ui.showMessage(SharedText::titleError, text, SharedText::buttonOk);
        return false;
    }
}
