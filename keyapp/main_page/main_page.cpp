// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_page.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "base/device_changes.h"
#include "base/interaction.h"
#include "base/texts.h"
#include "base/work_mode.h"
#include "card_utils/group_list.h"
#include "card_utils/user_action.h"
#include "common_container.h"
#include "encryption_form.h"
#include "reader_connection/reader_connection.h"
#include "select_mode_dialog.h"
#include "widgets/app_bar.h"
#include "widgets/theme.h"

namespace {

// One entry per mode tab: the work mode its form serves, the glyph drawn as the tab's icon and the
// text the snack bar shows when the user switches to that tab.
struct ModeTab {
    WorkMode mode;
    char16_t glyph;
    const char* snackBar;
};

// The position in this array is the tab index: tabOf, placeForm, refreshTabIcons and the
// currentChanged handler all index tabs and this array alike, so reordering it reorders the tabs.
const std::array<ModeTab, 3> modeTabs{{
    {WorkMode::ModeDS, IconGlyph::person, "Режим для себя"},
    {WorkMode::ModeTT, IconGlyph::people, "Режим точка-точка"},
    {WorkMode::ModeGR, IconGlyph::groups, "Режим группы"},
}};

constexpr int tabIconSize = 28;
// How often a waiting incoming file looks whether the user is free for the mode question.
constexpr int idleCheckMs = 300;

// A linear search over the three entries; a mode not in the table, such as ModeUnknown, falls back
// to tab 0.
int tabOf(WorkMode mode) {
    for (size_t index = 0; index < modeTabs.size(); ++index) {
        if (modeTabs[index].mode == mode) return static_cast<int>(index);
    }
    return 0;
}

// White when not selected, navy when selected.
QIcon tabIcon(char16_t glyph) {
    QIcon icon;
    const QIcon off = Theme::glyphIcon(glyph, Qt::white, tabIconSize);
    const QIcon on = Theme::glyphIcon(glyph, ThemeColor::navy, tabIconSize);
    // Pixmaps at the base size and at twice it (28 and 56 pixels), so the icon has a source for a
    // display with a device pixel ratio of 2.
    for (const QSize size : {QSize(tabIconSize, tabIconSize), QSize(2 * tabIconSize, 2 * tabIconSize)}) {
        icon.addPixmap(off.pixmap(size), QIcon::Normal, QIcon::Off);
        icon.addPixmap(on.pixmap(size), QIcon::Normal, QIcon::On);
    }
    return icon;
}

}  // namespace

MainPage::MainPage(ScreenContext screen, const ApplSettings& settings, bool, const QString& incomingFile,
                   std::function<void()> returnToStart, QWidget* parent)
    : QWidget(parent),
      m_screen(screen),
      m_returnToStart(std::move(returnToStart)),
      m_startSettings(settings),
      m_incomingFile(incomingFile) {
    setObjectName(QStringLiteral("mainPage"));
    auto* menu = new QMenu(this);
    buildMenu(menu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new AppBar(QString(), nullptr, menu, this);
    layout->addWidget(m_appBar);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("modeTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setExpanding(true);
    // The three tabs always show whole: the window is never narrower than they are, so no tab is cut and no
    // scroll arrows appear on the bar.
    m_tabs->tabBar()->setUsesScrollButtons(false);
    m_tabs->tabBar()->setElideMode(Qt::ElideNone);
    m_tabs->setIconSize(QSize(tabIconSize, tabIconSize));
    // Every form starts without an incoming file; a waiting file is given to one form only later,
    // by askModeForIncomingFile, once the user has picked its mode.
    for (int index = 0; index < static_cast<int>(modeTabs.size()); ++index) placeForm(index, {});
    refreshTabIcons();
    // With a file waiting, the first tab is shown instead of the saved default mode; the mode
    // question later moves to the tab the user picks.
    m_tabs->setCurrentIndex(m_incomingFile.isEmpty() ? tabOf(m_startSettings.defWorkMode) : 0);
    layout->addWidget(m_tabs, 1);

    // Announces each change of tab; askModeForIncomingFile blocks this signal during its swap so
    // that only its final switch is announced.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(modeTabs.size()))
            m_screen.card.ui.showSnackBar(QString::fromUtf8(modeTabs[index].snackBar));
    });
    // tabIcon draws fixed colours into its pixmaps, so the icons are rebuilt whenever the theme
    // changes.
    connect(&Theme::notifier(), &ThemeNotifier::changed, this, &MainPage::refreshTabIcons);
    setTabOrder(m_appBar->menuButton(), m_tabs->tabBar());
    // Starts from the reader's current serial number; later changes arrive only when a
    // DeviceChanges object is present, otherwise the tooltip keeps this first value.
    showDeviceInUse(m_screen.card.reader.current_card_sn);
    if (DeviceChanges* changes = m_screen.card.deviceChanges)
        connect(changes, &DeviceChanges::deviceChanged, this, &MainPage::showDeviceInUse);
}

// An empty serial number clears the tooltip instead of showing the label with nothing after it.
void MainPage::showDeviceInUse(const QString& serialNumber) {
    // With two tokens at hand the user can tell which one the operations reach.
    m_appBar->setTitleToolTip(serialNumber.isEmpty() ? QString()
                                                     : QStringLiteral("Устройство ВИРЕЛ: %1").arg(serialNumber));
}

void MainPage::refreshTabIcons() {
    for (int index = 0; index < m_tabs->count(); ++index) m_tabs->setTabIcon(index, tabIcon(modeTabs[index].glyph));
}

// Only the first show does anything: the saved settings are read on a later event-loop pass, after
// the page has appeared, and only then is a waiting file offered.
void MainPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_settingsRead) return;
    m_settingsRead = true;
    QTimer::singleShot(0, this, [this] {
        m_screen.applSettings = getSavedSettings(m_screen.settings);
        askModeWhenIdle();
    });
}

// Only one file can wait; a newer one replaces a file not yet asked about.
void MainPage::offerIncomingFile(const QString& file) {
    m_incomingFile = file;
    askModeWhenIdle();
}

void MainPage::askModeWhenIdle() {
    if (m_incomingFile.isEmpty()) return;
    // Polls every idleCheckMs (300 ms) while the page is hidden, a menu action is running, or any
    // modal dialog or popup is open. Each retry checks m_incomingFile again, so once the file has
    // been taken the polling stops.
    if (!isVisible() || m_busy || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        QTimer::singleShot(idleCheckMs, this, &MainPage::askModeWhenIdle);
        return;
    }
    askModeForIncomingFile();
}

// Inserts at index, so a caller that first removes the tab at index keeps the tab order intact.
void MainPage::placeForm(int index, const QString& incomingFile) {
    const ModeTab& tab = modeTabs[static_cast<size_t>(index)];
    auto* form =
        new CommonContainer(tab.mode, m_screen.card, m_screen.applSettings, m_screen.messenger, incomingFile, m_tabs);
    const QString name = workModeName(tab.mode);
    m_tabs->insertTab(index, form, name);
    m_tabs->setTabToolTip(index, name);
    m_tabs->tabBar()->setAccessibleTabName(index, name);
}

void MainPage::askModeForIncomingFile() {
    // Offered once, whatever the answer: the back action forgets the file.
    const QString file = std::exchange(m_incomingFile, QString());
    // open() does not block and the dialog is deleted when it closes, so its answer is read in the
    // finished handler.
    auto* dialog = new SelectModeDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog, file] {
        const WorkMode answer = dialog->answer();
        // ModeUnknown, the back action's answer, matches no tab: nothing is replaced and the file,
        // already cleared above, is dropped.
        for (int index = 0; index < static_cast<int>(modeTabs.size()); ++index) {
            if (answer != modeTabs[static_cast<size_t>(index)].mode) continue;
            // The form is not handed the file; it is replaced by a new form built with it. The old
            // widget leaves the tab widget first and is destroyed by deleteLater on a later
            // event-loop pass.
            QWidget* replaced = m_tabs->widget(index);
            {
                // The swap itself is no change of mode for the user; only the switch below is.
                const QSignalBlocker quiet(m_tabs);
                m_tabs->removeTab(index);
                placeForm(index, file);
            }
            replaced->deleteLater();
            // The newly inserted tab has no icon until this call sets one again.
            refreshTabIcons();
            // Signals are no longer blocked here, so this switch is the one the snack bar
            // announces.
            m_tabs->setCurrentIndex(index);
        }
    });
    dialog->open();
}

void MainPage::buildMenu(QMenu* menu) {
    Navigator& navigator = m_screen.navigator;
    Screens& screens = m_screen.screens;
    // These handlers hold references to members of m_screen; the menu is a child of this page and
    // does not outlive it.
    menu->addAction(SharedText::settings, this, [this, &navigator, &screens] {
        navigator.push(screens.settingsPage(navigator, [this](const ApplSettings& values) { takeSettings(values); }));
    });
    menu->addAction(QStringLiteral("Пароли"), this,
                    [&navigator, &screens] { navigator.push(screens.passwordsPage(navigator)); });
    menu->addAction(QStringLiteral("Группы"), this, [this] { openGroups(); });
    menu->addAction(QStringLiteral("Сервис"), this,
                    [&navigator, &screens] { navigator.push(screens.deviceSettingsPage(navigator)); });
    menu->addAction(SharedText::aboutApplication, this,
                    [&navigator, &screens] { navigator.push(screens.aboutPage(navigator)); });
    menu->addAction(SharedText::notepad, this, [this] { openNotepad(); });
    menu->addAction(QStringLiteral("Стартовая страница"), this, [this] { returnToStart(); });
}

// New values apply to later operations; here only the forms of modes other than ModeGR are
// repainted, and the GR form is left as it is.
void MainPage::takeSettings(const ApplSettings& values) {
    m_screen.applSettings = values;
    for (const ModeTab& tab : modeTabs) {
        if (tab.mode != WorkMode::ModeGR) m_tabs->widget(tabOf(tab.mode))->update();
    }
}

void MainPage::openGroups() {
    // m_busy stops a second menu action, the return to the start screen and the incoming-file
    // question while this one runs, and it is cleared as soon as runUserAction returns.
    if (m_busy) return;
    m_busy = true;
    CardContext context = m_screen.card;
    runUserAction(context.ui, [&] {
        // The group list is read from the device before the groups page is built.
        GetGroupList(context);
        QWidget* page = m_screen.screens.groupsPage(m_screen.navigator);
        // The list may have changed there: the GR form's choice may name a group that is gone or renamed.
        connect(page, &QObject::destroyed, this, [this] {
            if (auto* form = qobject_cast<CommonContainer*>(m_tabs->widget(tabOf(WorkMode::ModeGR))))
                form->form().setSelectedGroup(QString());
        });
        m_screen.navigator.push(page);
    });
    m_busy = false;
}

void MainPage::openNotepad() {
    if (m_busy) return;
    m_busy = true;
    runUserAction(m_screen.card.ui, [this] {
        if (QWidget* page = m_screen.screens.notepadPage(m_screen.navigator)) m_screen.navigator.push(page);
    });
    m_busy = false;
}

// Ignored while a menu action is running.
void MainPage::returnToStart() {
    if (m_busy) return;
    m_returnToStart();
}
