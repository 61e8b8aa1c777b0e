// The encryption form on screen (offscreen), with the real card and clipboard plug-ins.

#include "main_page/common_container.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "device_rig.h"
#include "gui_helpers.h"
#include "main_page/select_mode_dialog.h"

namespace {

class CommonContainerTest : public DeviceRigTest {
protected:
    void SetUp() override {
        DeviceRigTest::SetUp();
        if (const auto error = m_clipboardHost.loadPlugin(VIREL_CLIPBRIDGE_LIBRARY, "CopyTextPlugin")) FAIL() << *error;
    }

    template <typename T>
    T* child(const char* name) {
        return m_container.findChild<T*>(QString::fromLatin1(name));
    }

    void press() { QTest::mouseClick(child<QPushButton>("encryptButton"), Qt::LeftButton); }

    hostkit::PluginHost m_clipboardHost;
    ApplSettings m_settings;
    CommonContainer m_container{WorkMode::ModeDS, m_context, m_settings, m_clipboardHost.messenger()};
};

TEST_F(CommonContainerTest, TypeEncryptClearPasteDecrypt) {
    m_container.show();
    auto* plain = child<QPlainTextEdit>("EncryptForm");
    auto* encrypted = child<QPlainTextEdit>("DecryptForm");
    auto* passPhrase = child<QLineEdit>("passPhrase");
    EXPECT_FALSE(child<QPushButton>("encryptButton")->isEnabled());
    EXPECT_EQ(unnamedControls(&m_container), std::vector<std::string>{});

    plain->setFocus();
    QTest::keyClicks(plain, QStringLiteral("Secret message"));
    QTest::keyClick(plain, Qt::Key_Tab);
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("Secret message")) << "Tab leaves the area instead of typing";
    EXPECT_EQ(child<QPushButton>("encryptButton")->text(), QStringLiteral("Зашифровать"));
    QTest::keyClicks(passPhrase, QStringLiteral("phrase"));
    press();
    EXPECT_TRUE(passPhrase->text().isEmpty()) << "the repeat state asks for the phrase again";
    QTest::keyClicks(passPhrase, QStringLiteral("phrase"));
    // The keyboard's way to the same button, from wherever the focus is in the form.
    QTest::keySequence(passPhrase, QKeySequence(QStringLiteral("Ctrl+Return")));
    const QString cipher = encrypted->toPlainText();
    ASSERT_FALSE(cipher.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == cipher; }));

    QTest::mouseClick(m_container.findChild<QToolButton*>(QStringLiteral("clearForms")), Qt::LeftButton);
    EXPECT_TRUE(plain->toPlainText().isEmpty());
    EXPECT_TRUE(encrypted->toPlainText().isEmpty());
    EXPECT_FALSE(child<QPushButton>("encryptButton")->isEnabled());

    encrypted->setFocus();
    QTest::keyClick(encrypted, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(encrypted->toPlainText(), cipher);
    EXPECT_EQ(child<QPushButton>("encryptButton")->text(), QStringLiteral("Расшифровать"));
    QTest::keyClicks(passPhrase, QStringLiteral("phrase"));
    press();
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("Secret message"));
}

TEST(SelectModeDialogTest, AnswersTheChosenModeOrNothing) {
    for (const auto& [label, answer] : {std::pair{"ДС", "DS"}, {"ТТ", "TT"}, {"ГР", "GR"}}) {
        SelectModeDialog dialog(nullptr);
        dialog.show();
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(label)) button->click();
        }
        EXPECT_EQ(dialog.answer(), QString::fromLatin1(answer));
    }
    SelectModeDialog dialog(nullptr);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.answer().isEmpty());
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
