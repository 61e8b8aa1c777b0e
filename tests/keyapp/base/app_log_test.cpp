// SPDX-License-Identifier: GPL-3.0-or-later
// The log with the real card plug-in in the process: its entries one per line in the file, on standard error only
// when asked for.

#include "base/app_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "hostkit/channel_client.h"
#include "hostkit/plugin_host.h"
#include "reader_connection/device_channel.h"

namespace {

// The category name is what entriesOf matches below as "virel.test".
Q_LOGGING_CATEGORY(testLog, "virel.test")

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the process writes to standard error while it lives.
class StderrCapture {
public:
    // A duplicate of the current standard error is kept so the destructor can put it back; stdio
    // is flushed first so earlier output still goes to the old target. dup2 gives descriptor 2 its
    // own copy, so the redirect outlives the QFile closing here.
    explicit StderrCapture(const QString& path) : m_saved(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        ::dup2(file.handle(), STDERR_FILENO);
    }
    // Flushing before restoring makes entries still buffered by stdio land in the capture file.
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }

private:
    int m_saved;
};

// The entries' texts, in order, of the lines of one category.
QList<QByteArray> entriesOf(const QByteArray& log, const QByteArray& category) {
    QList<QByteArray> entries;
    for (const QByteArray& line : log.split('\n')) {
        // The text starts after the space, the category, the colon and a space. For example, "
        // virel.test: a problem" found at index at gives at + 10 + 3, which yields "a problem".
        const int at = line.indexOf(' ' + category + ": ");
        if (at >= 0) entries << line.mid(at + category.size() + 3);
    }
    return entries;
}

TEST(AppLogTest, ThePlugInsEntriesAreLinesOfTheFileAndReachStderrOnlyWhenAsked) {
    const QList<QByteArray> pluginEntries{"Init", "CancelNFC", "fINISHNFC"};
    // The run goes once without VIREL_LOG_STDERR and once with it set.
    for (const bool switchedOn : {false, true}) {
        SCOPED_TRACE(switchedOn);
        QTemporaryDir dir;
        const QString logPath = dir.filePath(QStringLiteral("logs/keyapp.log"));
        const QString stderrPath = dir.filePath(QStringLiteral("stderr"));
        if (switchedOn)
            qputenv("VIREL_LOG_STDERR", "1");
        else
            qunsetenv("VIREL_LOG_STDERR");
        {
            // Locals are destroyed in reverse order, so the channel, host and log are gone before
            // standard error is restored, and their last output is captured.
            const StderrCapture capture(stderrPath);
            const AppLog log(logPath);
            hostkit::PluginHost host;
            ASSERT_FALSE(host.loadPlugin(VIREL_CARDBRIDGE_LIBRARY, "ReaderConnectionPlugin").has_value());
            const hostkit::ChannelClient channel(host.messenger(), deviceChannelName);
            for (const char* method : {"Init", "CancelNFC", "FinishNFC"})
                EXPECT_TRUE(channel.invokeMethod(method, hostkit::EncodableMap{}).ok()) << method;
            qCInfo(testLog).noquote() << "first\nsecond";
            qCWarning(testLog).noquote() << "a problem";
        }
        // Unsetting the variable keeps the switch from leaking into later tests.
        qunsetenv("VIREL_LOG_STDERR");

        const QByteArray file = readAll(logPath);
        EXPECT_EQ(entriesOf(file, "virel.cardbridge"), pluginEntries) << file.toStdString();
        // The expected entry holds a backslash and n in place of the newline, so one entry stays
        // one line.
        EXPECT_EQ(entriesOf(file, "virel.test"), (QList<QByteArray>{R"(first\nsecond)", "a problem"}))
            << "one line per entry";
        // The log file must give group and others neither read nor write access.
        EXPECT_FALSE(QFile::permissions(logPath) &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));

        const QByteArray shown = readAll(stderrPath);
        EXPECT_EQ(entriesOf(shown, "virel.cardbridge"), switchedOn ? pluginEntries : QList<QByteArray>{})
            << shown.toStdString();
        // Warnings reach standard error whether or not the switch is on.
        EXPECT_EQ(entriesOf(shown, "virel.test").last(), QByteArray("a problem")) << "warnings always";
    }
}

}  // namespace
