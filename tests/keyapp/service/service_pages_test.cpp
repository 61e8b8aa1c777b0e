// SPDX-License-Identifier: GPL-3.0-or-later
// The service pages offscreen: the tiles a device version offers, settings stored at once and handed over on leaving,
// the theme switched at once, the about page in both themes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "gui_helpers.h"
#include "hostkit/host_messenger.h"
#include "reader_connection/reader_connection.h"
#include "recording_shell.h"
#include "scripted_interaction.h"
#include "service/about_application_page.h"
#include "service/device_settings_page.h"
#include "service/settings_page.h"
#include "widgets/theme.h"

namespace {

// Builds the service pages offscreen over an INI settings file in a private temporary directory, a
// reader client, and scripted dialogs that also record directory choices and opened links. Pages
// get their collaborators through screen(). RecordingShell records the pages they push and how
// often they pop, and the tests read those records instead of real navigation. The destructor
// deletes the pushed pages and applies the theme again with dark off, so a test that switched to
// the dark theme does not carry it into the next one.
class ServicePagesTest : public ::testing::Test {
protected:
    ~ServicePagesTest() override {
        qDeleteAll(m_shell.pushed);
        Theme::apply(*qApp, false);
    }

    // The shell fills both of ScreenContext's first two arguments; the card context, both settings
    // objects and the messenger come from the fixture.
    ScreenContext screen() { return ScreenContext{m_shell, m_shell, m_card, m_settings, m_applSettings, &m_messenger}; }

    QTemporaryDir m_dir;
    // The file lives inside m_dir, so each test starts with an empty store.
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ApplSettings m_applSettings;
    hostkit::HostMessenger m_messenger;
    ReaderConnection m_reader{&m_messenger, [](int) {}};
    // chooseDirectory answers with directory, which stays empty until a test sets it, so a pick
    // made before that counts as cancelled.
    struct : ScriptedInteraction {
        std::optional<QString> chooseDirectory(const QString& title, const QString&) override {
            titles << title;
            return directory;
        }
        void openUrl(const QString& url) override { openedUrls << url; }
        std::optional<QString> directory;
        QStringList titles;
        QStringList openedUrls;
    } m_ui;
    QList<GroupRecord> m_groups;
    // m_ui fills both dialog roles of the card context.
    CardContext m_card{m_ui, m_ui, m_reader, m_groups, [](int) {}};
    RecordingShell m_shell;
};

// Finds the back arrow by its accessible name. A page without one fails the test and gets null
// back.
QAbstractButton* backButton(QWidget* page) {
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Назад")) return button;
    }
    ADD_FAILURE() << "no back arrow";
    return nullptr;
}

// Collects the tile captions in findChildren order, and the version cases compare them as an
// ordered list.
QStringList tileTexts(QWidget* page) {
    QStringList texts;
    for (QPushButton* tile : page->findChildren<QPushButton*>(QStringLiteral("tileButton"))) texts << tile->text();
    return texts;
}

// Version 17 offers two tiles, and from 18 the DS key tile is added last. The test then clicks the
// first tile of a version-18 page and expects exactly one pushed page, named duplicate.
TEST_F(ServicePagesTest, TheDsKeyTileAppearsFromVersion18) {
    const struct {
        int64_t version;
        QStringList tiles;
    } cases[] = {
        {17, {"Сделать дубликат", "Очистить устройство"}},
        {18, {"Сделать дубликат", "Очистить устройство", "Сменить ключ ДС"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.version);
        DeviceSettingsPage page(screen(), entry.version);
        EXPECT_EQ(tileTexts(&page), entry.tiles);
    }
    DeviceSettingsPage page(screen(), 18);
    page.findChildren<QPushButton*>(QStringLiteral("tileButton")).first()->click();
    ASSERT_EQ(m_shell.pushed.size(), 1);
    EXPECT_EQ(m_shell.pushed.first()->objectName(), QStringLiteral("duplicate"));
}

TEST_F(ServicePagesTest, EachSettingIsStoredAtOnceAndHandedOverOnlyOnLeaving) {
    std::optional<ApplSettings> handedOver;
    SettingsPage page(screen(), [&handedOver](const ApplSettings& values) { handedOver = values; });
    // With an empty settings store, DS is the default work mode.
    EXPECT_TRUE(page.modeButton(WorkMode::ModeDS)->isChecked());

    // Each switch starts on, so one click turns it off, and the stored values below read false.
    page.askNullPasPhrSwitch()->click();
    page.askRepeatPasPhrSwitch()->click();
    page.modeButton(WorkMode::ModeTT)->click();
    // Defaults before any change: a 10-minute idle lock and a 30-second clipboard clear.
    EXPECT_EQ(page.lockIdleMinutesBox()->value(), 10);
    EXPECT_EQ(page.clipboardClearSecondsBox()->value(), 30);
    page.lockIdleMinutesBox()->setValue(1);
    // Zero is accepted as a clipboard delay and stored as it is.
    page.clipboardClearSecondsBox()->setValue(0);
    EXPECT_EQ(m_settings.value(QStringLiteral("lockIdleMinutes")), QVariant(1));
    EXPECT_EQ(m_settings.value(QStringLiteral("clipboardClearSeconds")), QVariant(0));
    EXPECT_EQ(m_settings.value(QStringLiteral("askNullPasPhr")), QVariant(false));
    EXPECT_EQ(m_settings.value(QStringLiteral("askRepeatPasPhr")), QVariant(false));
    // The work mode is stored as text holding its enum name, not as a number.
    EXPECT_EQ(m_settings.value(QStringLiteral("defWorkMode")), QVariant(QStringLiteral("WorkMode.ModeTT")));
    EXPECT_FALSE(page.modeButton(WorkMode::ModeDS)->isChecked());
    EXPECT_FALSE(page.modeButton(WorkMode::ModeGR)->isChecked());
    // Every change reaches QSettings at once, but the callback runs only when the page is left.
    EXPECT_FALSE(handedOver) << "the forms keep their settings while the page is open";
    // The page does not change the ApplSettings object held by the screen context either.
    EXPECT_TRUE(m_applSettings.askNullPasPhr);

    // Leaving by the back arrow hands over all five changed values together and pops the page
    // exactly once.
    backButton(&page)->click();
    ASSERT_TRUE(handedOver);
    EXPECT_FALSE(handedOver->askNullPasPhr);
    EXPECT_FALSE(handedOver->askRepeatPasPhr);
    EXPECT_EQ(handedOver->defWorkMode, WorkMode::ModeTT);
    EXPECT_EQ(handedOver->lockIdleMinutes, 1);
    EXPECT_EQ(handedOver->clipboardClearSeconds, 0);
    EXPECT_EQ(m_shell.pops, 1);
}

// Each delay reads as one sentence around its number.
TEST_F(ServicePagesTest, TheDelaysReadAsSentences) {
    SettingsPage page(screen(), [](const ApplSettings&) {});
    // Each sentence is rebuilt from the labels that share a layout with the spin box, plus the
    // box's own text, joined with spaces in layout order.
    const struct {
        QSpinBox* box;
        QString sentence;
    } rows[] = {
        {page.lockIdleMinutesBox(), QStringLiteral("Блокировать через 10 минут бездействия")},
        {page.clipboardClearSecondsBox(), QStringLiteral("Очищать буфер обмена через 30 секунд")},
    };
    for (const auto& row : rows) {
        QLayout* line = nullptr;
        // If several layouts hold the box, the last one found wins; a box held by no layout fails
        // the assertion below.
        for (QLayout* layout : page.findChildren<QLayout*>()) {
            if (layout->indexOf(row.box) >= 0) line = layout;
        }
        ASSERT_NE(line, nullptr);
        QStringList words;
        for (int index = 0; index < line->count(); ++index) {
            QWidget* widget = line->itemAt(index)->widget();
            if (auto* label = qobject_cast<QLabel*>(widget)) words << label->text();
            // QSpinBox::text includes any prefix or suffix the box carries, so these become part
            // of the sentence.
            if (widget == row.box) words << row.box->text();
        }
        EXPECT_EQ(words.join(QLatin1Char(' ')), row.sentence);
    }
}

TEST_F(ServicePagesTest, AChosenDirectoryIsStoredAndConfirmedACancelledOneChangesNothing) {
    SettingsPage page(screen(), [](const ApplSettings&) {});
    // directory is still unset, so the chooser returns nothing: no key is written and no snackbar
    // appears.
    page.directoryButton()->click();
    EXPECT_FALSE(m_settings.contains(QStringLiteral("defDirPath")));
    EXPECT_TRUE(m_ui.shownOfKind(QStringLiteral("snackbar")).isEmpty());

    // From here on the chooser answers with the temporary directory's path.
    m_ui.directory = m_dir.path();
    page.directoryButton()->click();
    // The scripted dialog records the chooser's title, so the title's wording is checked too.
    EXPECT_EQ(m_ui.titles.last(), QStringLiteral("Выбрать директорию по умолчанию"));
    EXPECT_EQ(m_settings.value(QStringLiteral("defDirPath")).toString(), m_dir.path());
    EXPECT_EQ(page.directoryLabel()->text(), m_dir.path());
    ASSERT_EQ(m_ui.shownOfKind(QStringLiteral("snackbar")).size(), 1);
    EXPECT_EQ(m_ui.shownOfKind(QStringLiteral("snackbar")).first().text, QStringLiteral("Директория выбрана"));
}

TEST_F(ServicePagesTest, TheThemeSwitchRepaintsAtOnce) {
    // SCREENSHOT_DIR is a compile-time macro. The files saved there are not compared; only the
    // in-memory grabs of the about page are.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    SettingsPage settings(screen(), [](const ApplSettings&) {});
    AboutApplicationPage about(screen());
    // Both pages get the same fixed size, so the grabs taken before and after the switch can be
    // compared.
    for (QWidget* page : {static_cast<QWidget*>(&settings), static_cast<QWidget*>(&about)}) page->resize(480, 820);
    const QImage aboutLight = about.grab().toImage();
    settings.grab().save(QStringLiteral(SCREENSHOT_DIR "/settings_light.png"));
    about.grab().save(QStringLiteral(SCREENSHOT_DIR "/about_light.png"));

    // One click switches to the dark theme, applies it to the application at once and stores it.
    settings.darkThemeSwitch()->click();
    EXPECT_TRUE(Theme::isDark());
    EXPECT_EQ(m_settings.value(QStringLiteral("darkTheme")), QVariant(true));
    const QImage aboutDark = about.grab().toImage();
    // Nothing was done to the about page itself, so a different grab shows it repainted from the
    // theme change alone.
    EXPECT_NE(aboutDark, aboutLight) << "the marks and colours follow the theme";
    settings.grab().save(QStringLiteral(SCREENSHOT_DIR "/settings_dark.png"));
    about.grab().save(QStringLiteral(SCREENSHOT_DIR "/about_dark.png"));
    EXPECT_TRUE(about.versionLabel()->text().startsWith(QStringLiteral("Версия ")));
}

TEST_F(ServicePagesTest, TheAboutPageOpensItsDocumentsBesideTheApplicationAndNamesNoMadeUpContact) {
    AboutApplicationPage about(screen());
    // The documents are expected in a doc directory beside the test executable and are opened as
    // file URLs.
    const QDir documents(QCoreApplication::applicationDirPath() + QStringLiteral("/doc"));
    const struct {
        QString link;
        QString document;
    } cases[] = {
        {QStringLiteral("Описание приложения"), QStringLiteral("description.html")},
        {QStringLiteral("Текст лицензии"), QStringLiteral("LICENSE")},
        {QStringLiteral("Сторонние компоненты и их лицензии"), QStringLiteral("COPYING")},
    };
    const QList<QPushButton*> buttons = about.findChildren<QPushButton*>();
    for (const auto& testCase : cases) {
        // Each link is found by its caption among all the push buttons on the page.
        const auto link = std::find_if(buttons.begin(), buttons.end(),
                                       [&](QPushButton* button) { return button->text() == testCase.link; });
        ASSERT_NE(link, buttons.end()) << testCase.link.toStdString();
        (*link)->click();
        ASSERT_FALSE(m_ui.openedUrls.isEmpty()) << testCase.link.toStdString();
        // takeLast removes the URL, so the next case checks only what its own click opened.
        EXPECT_EQ(m_ui.openedUrls.takeLast(), QUrl::fromLocalFile(documents.filePath(testCase.document)).toString());
    }
    // No label may be a contacts heading or contain an at sign, and the buttons below are checked
    // for the at sign too.
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), QStringLiteral("Контакты"));
        EXPECT_FALSE(label->text().contains(QLatin1Char('@'))) << label->text().toStdString();
    }
    for (const QPushButton* button : buttons)
        EXPECT_FALSE(button->text().contains(QLatin1Char('@'))) << button->text().toStdString();
}

}  // namespace
