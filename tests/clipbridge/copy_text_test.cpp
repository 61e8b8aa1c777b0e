// SPDX-License-Identifier: GPL-3.0-or-later
// libclipbridge.so in a real host: calls come in through the messenger on the GUI thread and land on Qt's
// clipboard of this process.
#include <gtest/gtest.h>
#include <hostkit/channel_client.h>
#include <hostkit/plugin_host.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <functional>

namespace {

using hostkit::EncodableList;
using hostkit::EncodableMap;
using hostkit::EncodableValue;

constexpr char passwordManagerHint[] = "x-kde-passwordManagerHint";

class CopyTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto error = m_host.loadPlugin(VIREL_CLIPBRIDGE_LIBRARY);
        ASSERT_FALSE(error) << *error;
    }

    // Waits on the GUI thread, which keeps delivering the GUI channel meanwhile.
    EncodableValue call(const std::string& method, const EncodableValue& arguments) {
        hostkit::InvokeResult result = m_channel.invokeMethod(method, arguments);
        EXPECT_TRUE(result.ok()) << method << ": " << (result.ok() ? "" : result.error().code);
        return result.ok() ? result.value() : EncodableValue("channel error");
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

    static EncodableMap secretCopy(const char* text, int clearAfterMs = 0) {
        return EncodableMap{{"text", text}, {"secret", true}, {"clear_after_ms", clearAfterMs}};
    }

    // Runs the event loop until the condition holds; the deadline is reached only when something is broken.
    static bool waitUntil(const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(60000);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    hostkit::PluginHost m_host;
    hostkit::ChannelClient m_channel{m_host.messenger(), "copy_text"};
};

TEST_F(CopyTextTest, TextArrivesUnchangedAndMarkedAsSecret) {
    const struct {
        const char* what;
        EncodableValue arguments;
        QString clipboard;
    } cases[] = {
        {"ascii", EncodableMap{{"text", "abc"}}, "abc"},
        {"cyrillic", EncodableMap{{"text", "Ключ группы: Альфа"}}, QString::fromUtf8("Ключ группы: Альфа")},
        {"no text", EncodableMap{}, ""},
        {"text as a number", EncodableMap{{"text", 42}}, ""},
        {"text as bytes", EncodableMap{{"text", std::vector<uint8_t>{'a'}}}, ""},
        {"not a map", EncodableList{"abc"}, ""},
    };
    for (const auto& item : cases) {
        QGuiApplication::clipboard()->setText("before");
        EXPECT_EQ(call("setCopyText", item.arguments), EncodableValue("")) << item.what;
        EXPECT_EQ(clipboardText(), item.clipboard) << item.what;
        const QMimeData* content = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->data(passwordManagerHint), QByteArray("secret")) << item.what;
    }
}

TEST_F(CopyTextTest, OtherMethodsAnswerNullAndLeaveTheClipboardAlone) {
    QGuiApplication::clipboard()->setText("kept");
    for (const char* method : {"getCopyText", "setcopytext", ""}) {
        EXPECT_EQ(call(method, EncodableMap{{"text", "abc"}}), EncodableValue()) << method;
    }
    EXPECT_EQ(clipboardText(), "kept");
}

// "clearCopiedSecret" takes a copied secret off the clipboard only while the clipboard still holds that very copy.
TEST_F(CopyTextTest, ClearingTakesOffOnlyTheSecretStillOnTheClipboard) {
    const struct {
        const char* what;
        EncodableMap copy;
        const char* copiedByUserAfter;  // null: nothing copied since
        bool cleared;
        QString left;
    } cases[] = {
        {"the secret", secretCopy("пароль"), nullptr, true, ""},
        {"a text copied as no secret", EncodableMap{{"text", "abc"}}, nullptr, false, "abc"},
        {"the user copied something since", secretCopy("пароль"), "своё", false, "своё"},
        {"the user copied the same text since", secretCopy("пароль"), "пароль", false, "пароль"},
    };
    for (const auto& item : cases) {
        call("setCopyText", item.copy);
        if (item.copiedByUserAfter) QGuiApplication::clipboard()->setText(QString::fromUtf8(item.copiedByUserAfter));
        EXPECT_EQ(call("clearCopiedSecret", EncodableMap{}), EncodableValue(item.cleared)) << item.what;
        EXPECT_EQ(clipboardText(), item.left) << item.what;
        EXPECT_EQ(call("clearCopiedSecret", EncodableMap{}), EncodableValue(false)) << item.what << ": once only";
    }
}

TEST_F(CopyTextTest, ASecretLeavesTheClipboardAfterItsDelay) {
    call("setCopyText", secretCopy("пароль", 20));
    EXPECT_EQ(clipboardText(), QStringLiteral("пароль"));
    EXPECT_TRUE(waitUntil([] { return clipboardText().isEmpty(); }));

    // A later copy replaces the secret: the secret's delay is over for it.
    call("setCopyText", secretCopy("пароль", 20));
    call("setCopyText", secretCopy("второй"));
    EXPECT_EQ(call("clearCopiedSecret", EncodableMap{}), EncodableValue(true));
}

TEST_F(CopyTextTest, ASecretLeavesTheClipboardWhenTheHostShutsDown) {
    call("setCopyText", secretCopy("пароль"));
    m_host.shutdown();
    EXPECT_EQ(clipboardText(), QString());

    hostkit::PluginHost host;
    ASSERT_FALSE(host.loadPlugin(VIREL_CLIPBRIDGE_LIBRARY));
    hostkit::ChannelClient channel{host.messenger(), "copy_text"};
    ASSERT_TRUE(channel.invokeMethod("setCopyText", secretCopy("пароль")).ok());
    QGuiApplication::clipboard()->setText("своё");
    host.shutdown();
    EXPECT_EQ(clipboardText(), QStringLiteral("своё")) << "what the user copied since stays";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Without a display: Qt's minimal platform, whose clipboard lives in the process. Not the offscreen one, even when
    // asked for (test discovery runs with whatever the caller exported): it leaves its screen behind at exit, which
    // LeakSanitizer reports.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "minimal");
    }
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
