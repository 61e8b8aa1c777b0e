// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <cstdio>

namespace {

// 1 MiB: a file larger than this when the log opens is moved to the single backup.
constexpr qint64 logSizeLimit = 1 << 20;

// Shared by every thread through g_sink; the mutex keeps the writes of one line to the file and to
// standard error from interleaving with another thread's.
struct LogSink {
    QMutex mutex;
    QFile file;
    bool everythingToStderr = false;
    QtMessageHandler previous = nullptr;
};

LogSink* g_sink = nullptr;

// One entry, one line: line breaks inside a message are shown, not kept.
QByteArray logLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Indexed by QtMsgType, whose values are debug 0, warning 1, critical 2, fatal 3 and info 4.
    static const char* const levels[] = {"debug", "warning", "critical", "fatal", "info"};
    QString text = message;
    text.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
    const char* category = context.category ? context.category : "default";
    // A line reads time, level, category, ": " and the text, as in "<time> warning default: a\nb"
    // for a two-line message.
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' + levels[type] + ' ' + category +
           ": " + text.toUtf8() + '\n';
}

void writeEntry(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray line = logLine(type, context, message);
    // The line is built before locking, so only the writes hold the mutex.
    const QMutexLocker lock(&g_sink->mutex);
    if (g_sink->file.isOpen()) {
        g_sink->file.write(line);
        g_sink->file.flush();
    }
    const bool problem = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    if (problem || g_sink->everythingToStderr) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
}

void openLogFile(QFile& file, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Only one backup is kept: an older ".1" is removed before the rename.
    if (QFileInfo(path).size() > logSizeLimit) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    file.setFileName(path);
    // A failed open leaves the file closed, so writeEntry then writes only to standard error.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    else
        std::fprintf(stderr, "virel-nx-gui: cannot write the log %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
}

}  // namespace

AppLog::AppLog(const QString& filePath) {
    auto* sink = new LogSink;
    sink->everythingToStderr = qEnvironmentVariable("VIREL_LOG_STDERR") == QLatin1String("1");
    if (!filePath.isEmpty()) openLogFile(sink->file, filePath);
    // g_sink is set before the handler is installed, so writeEntry never finds it null.
    g_sink = sink;
    sink->previous = qInstallMessageHandler(writeEntry);
}

AppLog::~AppLog() {
    // The previous handler returns before the sink is freed, so no message reaches a deleted sink.
    qInstallMessageHandler(g_sink->previous);
    delete g_sink;
    g_sink = nullptr;
}

QString AppLog::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/keyapp.log");
}
