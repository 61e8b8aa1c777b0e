// SPDX-License-Identifier: GPL-3.0-or-later
// The encryption form on screen (offscreen), with the real card and clipboard plug-ins.

#include "main_page/common_container.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "device_rig.h"
#include "gui_helpers.h"
#include "main_page/encryption_form.h"
#include "main_page/select_mode_dialog.h"
#include "main_page/side_column.h"
#include "widgets/theme.h"

namespace {

// Fixture whose container is a DS-mode form on the rig's card context, with copying going through
// the clipboard host's messenger. Fields are built in declaration order, so m_clipboardHost exists
// before m_container asks it for messenger(). The container is built before SetUp loads the
// plug-in.
class CommonContainerTest : public DeviceRigTest {
protected:
    void SetUp() override {
        DeviceRigTest::SetUp();
        // A load error ends the test at once with the host's text. The clipboard check in
        // TypeEncryptClearPasteDecrypt waits for this plug-in to copy the cipher.
        if (const auto error = m_clipboardHost.loadPlugin(VIREL_CLIPBRIDGE_LIBRARY, "CopyTextPlugin")) FAIL() << *error;
    }

    // Searches every descendant of the container by objectName. A name that is not found gives
    // null, and the callers use the result without checking it.
    template <typename T>
    T* child(const char* name) {
        return m_container.findChild<T*>(QString::fromLatin1(name));
    }

    // The same button encrypts or decrypts; its label follows the operation that the last edit
    // chose.
    void press() { QTest::mouseClick(child<QPushButton>("encryptButton"), Qt::LeftButton); }

    hostkit::PluginHost m_clipboardHost;
    // Default settings: the form asks for the pass phrase twice before encrypting, as the first
    // test expects.
    ApplSettings m_settings;
    CommonContainer m_container{WorkMode::ModeDS, m_context, m_settings, m_clipboardHost.messenger()};
};

// Round trip through the real widgets: type, encrypt on the second press, copy, clear, paste the
// copy back and decrypt it.
TEST_F(CommonContainerTest, TypeEncryptClearPasteDecrypt) {
    m_container.show();
    auto* plain = child<QPlainTextEdit>("EncryptForm");
    auto* encrypted = child<QPlainTextEdit>("DecryptForm");
    auto* passPhrase = child<QLineEdit>("passPhrase");
    // Both areas are empty, so there is nothing for the button to do.
    EXPECT_FALSE(child<QPushButton>("encryptButton")->isEnabled());
    // No control may lack a name, because these tests find their controls by objectName.
    EXPECT_EQ(unnamedControls(&m_container), std::vector<std::string>{});

    plain->setFocus();
    QTest::keyClicks(plain, QStringLiteral("Secret message"));
    // A plain text edit would normally take Tab as text; here Tab must move the focus, which the
    // next check proves.
    QTest::keyClick(plain, Qt::Key_Tab);
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("Secret message")) << "Tab leaves the area instead of typing";
    EXPECT_EQ(child<QPushButton>("encryptButton")->text(), QStringLiteral("Зашифровать"));
    QTest::keyClicks(passPhrase, QStringLiteral("phrase"));
    // The first press only enters the repeat state: the phrase field is emptied and nothing is
    // encrypted yet.
    press();
    EXPECT_TRUE(passPhrase->text().isEmpty()) << "the repeat state asks for the phrase again";
    QTest::keyClicks(passPhrase, QStringLiteral("phrase"));
    // The keyboard's way to the same button, from wherever the focus is in the form.
    QTest::keySequence(passPhrase, QKeySequence(QStringLiteral("Ctrl+Return")));
    // Read after the second entry of the phrase, which is the one that actually encrypts.
    const QString cipher = encrypted->toPlainText();
    ASSERT_FALSE(cipher.isEmpty());
    // The copy goes through the plug-in rather than straight to the clipboard, so the test polls
    // until the clipboard holds the cipher.
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == cipher; }));

    // Clearing empties both areas, and with them gone the button is disabled again.
    QTest::mouseClick(m_container.findChild<QToolButton*>(QStringLiteral("clearForms")), Qt::LeftButton);
    EXPECT_TRUE(plain->toPlainText().isEmpty());
    EXPECT_TRUE(encrypted->toPlainText().isEmpty());
    EXPECT_FALSE(child<QPushButton>("encryptButton")->isEnabled());

    encrypted->setFocus();
    // Pasting into the encrypted area switches the operation to decryption, which the changed
    // label shows.
    QTest::keyClick(encrypted, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(encrypted->toPlainText(), cipher);
    EXPECT_EQ(child<QPushButton>("encryptButton")->text(), QStringLiteral("Расшифровать"));
    QTest::keyClicks(passPhrase, QStringLiteral("phrase"));
    // Decryption takes one press; only encryption asks for the phrase twice.
    press();
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("Secret message"));
}

// File mode adds "Поделиться", which no longer fits a short column: its arrows come and go over the column's ends,
// so the buttons' viewport never moves, also once scrolled with the up arrow showing.
TEST_F(CommonContainerTest, SideColumnButtonsStayPutBetweenTextAndFileMode) {
    // 300 points is too short for the side column once file mode adds a third button.
    m_container.resize(480, 300);
    m_container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_container, deadlineMs));
    auto* column = m_container.findChild<SideColumn*>();
    ASSERT_NE(column, nullptr);
    auto* viewport = column->findChild<QScrollArea*>();
    ASSERT_NE(viewport, nullptr);
    // Reference geometry taken in text mode; the viewport must keep it after the switch to file
    // mode and after scrolling.
    const QRect inTextMode = viewport->geometry();

    const QString source = path(QStringLiteral("report.bin"));
    writeFile(source, randomBytes(100));
    // Taking a file puts the form into file mode, and that adds the share button to the column.
    m_container.form().takeFile(source, EncOperation::OpEncrypt);
    ASSERT_TRUE(m_container.form().fileMode());
    QToolButton* down = nullptr;
    QToolButton* up = nullptr;
    // The two arrows are told apart by their tool tips.
    for (QToolButton* arrow : column->findChildren<QToolButton*>()) {
        if (arrow->toolTip() == QStringLiteral("Прокрутить вниз")) down = arrow;
        if (arrow->toolTip() == QStringLiteral("Прокрутить вверх")) up = arrow;
    }
    ASSERT_TRUE(down && up);
    // The down arrow shows only once the buttons overflow the column.
    ASSERT_TRUE(waitUntil([&] { return down->isVisible(); })) << "three buttons do not fit 300 points";
    QTest::mouseClick(down, Qt::LeftButton);
    // One step down makes the up arrow show as well. With both arrows visible, the viewport
    // geometry must still match text mode.
    ASSERT_TRUE(waitUntil([&] { return up->isVisible(); }));
    EXPECT_EQ(viewport->geometry(), inTextMode);
}

// The group selector reads as a choice also with no group; the menu draws each name in its group's colour
// (administered by this device: orange) and choosing one selects it.
TEST_F(CommonContainerTest, GroupMenuNamesInTheirGroupsColours) {
    // A list as read from the token in use, so opening the menu (which connects it) keeps the list.
    m_reader.current_card_sn = firstDeviceSerial;
    // The first group is flagged true and the second false. The colour checks below expect the
    // first group in orange and the second in navy.
    m_groups = {GroupRecord{QStringLiteral("Отдел"), true}, GroupRecord{QStringLiteral("Друзья"), false}};
    // Built after m_groups is filled, so that this GR-mode container sees the two groups.
    CommonContainer gr{WorkMode::ModeGR, m_context, m_settings, m_clipboardHost.messenger()};
    auto* selector = gr.findChild<QToolButton*>(QStringLiteral("groupSelector"));
    ASSERT_NE(selector, nullptr);
    // Before any choice, the selector still reads as a choice, with no group named.
    EXPECT_EQ(selector->text(), QStringLiteral("Текущая группа: не выбрана"));

    // How many pixels of the entry's text (right of its icon) have the colour.
    const auto textPixels = [](QWidget* entry, const QColor& colour) {
        const QImage image = entry->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Columns 0 to 39 are skipped. A pixel counts when its three channel differences add
            // up to less than 60: for example, 19+19+19=57 counts, but 20+20+20=60 does not.
            for (int x = 40; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) +
                        qAbs(pixel.blue() - colour.blue()) <
                    60)
                    ++count;
            }
        }
        return count;
    };
    QStringList names;
    std::vector<std::pair<int, int>> orangeAndNavy;
    // The menu is open during selector->click(). The timer fires every 20 ms until it finds the
    // active popup, and then acts on it exactly once.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        // Entries are the menu's tool buttons named groupEntry, taken in the order the menu holds
        // them.
        const QList<QToolButton*> entries = menu->findChildren<QToolButton*>(QStringLiteral("groupEntry"));
        for (QToolButton* entry : entries) {
            names << entry->text();
            orangeAndNavy.emplace_back(textPixels(entry, ThemeColor::orange), textPixels(entry, ThemeColor::navy));
        }
        // Clicking the second entry chooses the second group; this runs only when exactly two
        // entries are present.
        if (entries.size() == 2) QTest::mouseClick(entries[1], Qt::LeftButton);
        // Closes the menu if the click did not already close it, so the test can go on past
        // click().
        if (menu->isVisible()) menu->close();
    });
    poll.start(20);
    selector->click();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Отдел"), QStringLiteral("Друзья")}));
    ASSERT_EQ(orangeAndNavy.size(), 2u);
    // Each entry's text must show one of the two colours and none of the other.
    EXPECT_GT(orangeAndNavy[0].first, 20) << "the administered group's name is orange";
    EXPECT_EQ(orangeAndNavy[0].second, 0);
    EXPECT_GT(orangeAndNavy[1].second, 20) << "another group's name is navy";
    EXPECT_EQ(orangeAndNavy[1].first, 0);
    // Choosing from the menu reaches both the form's selection and the selector's label.
    EXPECT_EQ(gr.form().selectedGroup(), QStringLiteral("Друзья"));
    EXPECT_EQ(selector->text(), QStringLiteral("Текущая группа: Друзья"));
}

// The colour a button's icon is drawn in: its most frequent opaque colour other than the background's.
QColor inkOf(QWidget* button) {
    const QImage image = button->grab().toImage();
    const QRgb background = image.pixel(0, 0);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255 && pixel != background) ++counts[pixel];
        }
    }
    QRgb ink = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // counts.value(ink) is 0 while ink is still the background, so any counted colour replaces
        // it.
        if (it.value() > counts.value(ink)) ink = it.key();
    }
    return QColor(ink);
}

// Switching the theme while the form is shown recolours its icons at once, both ways.
TEST_F(CommonContainerTest, TheThemeSwitchRecoloursTheFormsIcons) {
    // A taller window, so all four icon buttons are laid out and visible.
    m_container.resize(480, 600);
    m_container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_container, deadlineMs));
    QList<QToolButton*> icons;
    // Buttons are matched by accessible name. The contains check stops one button from being taken
    // for two names, and the break keeps the first match for each name.
    for (const QString& tip : {QStringLiteral("Выбрать файл для зашифрования"), QStringLiteral("Копировать всё"),
                               QStringLiteral("Показать парольную фразу"), QStringLiteral("Очистить все формы")}) {
        for (QToolButton* button : m_container.findChildren<QToolButton*>()) {
            if (button->accessibleName() == tip && !icons.contains(button)) {
                icons << button;
                break;
            }
        }
    }
    // All four names must be found, or the colour loop would check fewer buttons.
    ASSERT_EQ(icons.size(), 4);
    for (const bool dark : {true, false}) {
        // Applied while the form is shown, with no wait before grabbing, so the recolouring must
        // happen within the call.
        Theme::apply(*qApp, dark);
        const QColor wanted = dark ? ThemeColor::paleCyan : ThemeColor::navy;
        for (QToolButton* button : icons) {
            const QColor ink = inkOf(button);
            SCOPED_TRACE(button->toolTip().toStdString() + (dark ? " dark " : " light ") + ink.name().toStdString());
            // The summed channel difference between the icon's colour and the theme's colour must
            // stay under 40.
            EXPECT_LT(
                qAbs(ink.red() - wanted.red()) + qAbs(ink.green() - wanted.green()) + qAbs(ink.blue() - wanted.blue()),
                40);
        }
    }
}

// Each mode button answers its mode. Escape answers ModeUnknown and hides the dialog.
TEST(SelectModeDialogTest, AnswersTheChosenModeOrNothing) {
    for (const auto& [label, answer] :
         {std::pair{"ДС", WorkMode::ModeDS}, {"ТТ", WorkMode::ModeTT}, {"ГР", WorkMode::ModeGR}}) {
        // A new dialog for each mode, so no answer carries over from the previous round.
        SelectModeDialog dialog(nullptr);
        dialog.show();
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            // Clicks every button whose text is the label; only one is expected to match.
            if (button->text() == QString::fromUtf8(label)) button->click();
        }
        EXPECT_EQ(dialog.answer(), answer);
    }
    SelectModeDialog dialog(nullptr);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.answer(), WorkMode::ModeUnknown);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
