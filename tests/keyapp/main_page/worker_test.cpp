// SPDX-License-Identifier: GPL-3.0-or-later
// The worker path: a thread with its own reader client rebuilt from JSON, talking only by messages.

#include <QJsonDocument>
#include <condition_variable>
#include <mutex>

#include "device_rig.h"
#include "main_page/file_worker.h"

namespace {

// Collects the worker's messages; they arrive on its thread.
class Inbox {
public:
    // The returned callable runs on the worker's thread. It appends under the mutex and wakes
    // waitForText. It keeps a raw this, and each test declares the Inbox before its FileWorker, so
    // the Inbox is destroyed after the worker.
    Port port() {
        return [this](const QVariant& message) {
            std::lock_guard lock(m_mutex);
            m_messages.append(message);
            m_arrived.notify_all();
        };
    }

    // Waits for the first text, the end of the operation.
    QString waitForText() {
        std::unique_lock lock(m_mutex);
        QString text;
        // The predicate scans every message for the first QString; progress messages are maps and
        // are skipped. After 60 s wait_for gives up and the text stays empty, so a stuck worker
        // fails the comparison instead of hanging the test.
        m_arrived.wait_for(lock, std::chrono::seconds(60), [&] {
            for (const QVariant& message : m_messages) {
                if (message.userType() == QMetaType::QString) {
                    text = message.toString();
                    return true;
                }
            }
            return false;
        });
        return text;
    }

    // Returns a copy taken under the lock, so the caller can read it while the worker keeps
    // appending.
    QVariantList messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    QVariantList m_messages;
};

class WorkerTest : public DeviceRigTest {
protected:
    // The start message carries the reader client serialized as compact JSON text, so the worker
    // can rebuild its own client from it. Source and destination are plain paths.
    QVariantMap start(const QString& source, const QString& destination, bool encrypting) {
        return {{QStringLiteral("readerConnection"),
                 QString::fromUtf8(QJsonDocument(m_reader.toJson()).toJson(QJsonDocument::Compact))},
                {QStringLiteral("srcFilePath"), source},
                {QStringLiteral("dstFileUri"), destination},
                {QStringLiteral("mode"), 2},
                {QStringLiteral("pas_phr"), QStringLiteral("worker phrase")},
                {QStringLiteral("group_name"), QString()},
                {QStringLiteral("is_fast"), false},
                {QStringLiteral("is_enc"), encrypting}};
    }

    // The worker's client has no connection of its own yet: the application connects before it starts one.
    void connect() {
        // Both calls must return 0 before any worker starts, since the worker's client has no
        // connection of its own.
        ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
        ASSERT_EQ(m_reader.readerVerifyPin(SecretText(), true), 0);
    }
};

// The encrypting pass runs first and writes w.vnx, which the decrypting pass then reads, so the
// loop order matters. Each pass needs at least three messages with the text last. The one before
// it is the final progress map, at percent 1.0 and carrying time_left.
TEST_F(WorkerTest, EncryptsAndDecryptsWithProgressAndAFinalOk) {
    const QByteArray plain = randomBytes(10 * 1024 + 5);
    writeFile(path(QStringLiteral("w.bin")), plain);
    connect();
    for (const bool encrypting : {true, false}) {
        Inbox inbox;
        const QString from = path(encrypting ? QStringLiteral("w.bin") : QStringLiteral("w.vnx"));
        const QString to = path(encrypting ? QStringLiteral("w.vnx") : QStringLiteral("w.out"));
        FileWorker worker(messenger(), start(from, to, encrypting), inbox.port());
        EXPECT_EQ(inbox.waitForText(), QStringLiteral("OK"));
        const QVariantList messages = inbox.messages();
        ASSERT_GE(messages.size(), 3);
        const QVariantMap progress = messages.at(messages.size() - 2).toMap();
        EXPECT_DOUBLE_EQ(progress.value(QStringLiteral("percent")).toDouble(), 1.0);
        EXPECT_TRUE(progress.contains(QStringLiteral("time_left")));
    }
    // Only the decrypted output is compared, against the original random bytes.
    EXPECT_TRUE(readFile(path(QStringLiteral("w.out"))) == plain);
}

// "Cancel" is sent right after construction. Whatever the worker had reached, the only text it
// reports is the interruption message.
TEST_F(WorkerTest, AnyMessageCancelsAtOnce) {
    writeFile(path(QStringLiteral("big.bin")), randomBytes(400 * 1024));
    connect();
    Inbox inbox;
    FileWorker worker(messenger(), start(path(QStringLiteral("big.bin")), path(QStringLiteral("big.vnx")), true),
                      inbox.port());
    worker.send(QStringLiteral("Cancel"));
    EXPECT_EQ(inbox.waitForText(), QStringLiteral("Операция прервана"));
}

// No connect() here: the missing source alone must end the operation with the read-failure text.
TEST_F(WorkerTest, MissingSourceEndsWithTheFailureText) {
    Inbox inbox;
    FileWorker worker(messenger(), start(path(QStringLiteral("none.bin")), path(QStringLiteral("x.vnx")), true),
                      inbox.port());
    EXPECT_EQ(inbox.waitForText(), QStringLiteral("Exception: Ошибка при чтении файла."));
}

}  // namespace
