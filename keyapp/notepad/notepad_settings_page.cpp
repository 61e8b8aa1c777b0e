// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_settings_page.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "base/texts.h"
#include "card_utils/user_action.h"
#include "notepad_flows.h"
#include "notepad_record_column_page.h"
#include "notepad_template.h"
#include "widgets/app_bar.h"
#include "widgets/tile_grid.h"

// Builds the app bar, whose back arrow pops this page, and a grid of tiles. m_policy is a copy of
// the notepad's policy taken here, and the policy tile's text follows that copy rather than the
// notepad.
NotepadSettingsPage::NotepadSettingsPage(ScreenContext screen, Notepad& notepad, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_notepad(notepad), m_policy(notepad.policy) {
    setObjectName(QStringLiteral("notepadSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(
        SharedText::notepadSettings, [this] { m_screen.navigator.pop(); }, nullptr, this));
    auto* tiles = m_tiles = new TileGrid(this);
    Navigator& navigator = m_screen.navigator;
    Screens& screens = m_screen.screens;
    // Only devices from firstNotePolicyVersion on get the policy, password change and unblock
    // tiles; on older ones m_policyTile stays null and showPolicy is never called.
    if (notepad.cardVer >= firstNotePolicyVersion) {
        // The tile starts with no text; showPolicy fills it right away, so its wording is decided
        // in one place only.
        m_policyTile = tiles->addTile(QString(), [this] { switchPolicy(); });
        showPolicy();
        tiles->addTile(SharedText::changeNotePassword, [&navigator, &screens] {
            navigator.push(screens.passwordChangePage(navigator, PasChangeMode::changePasNote));
        });
        tiles->addTile(SharedText::unblockNotePassword, [&navigator, &screens] {
            navigator.push(screens.passwordChangePage(navigator, PasChangeMode::unblockPasNote));
        });
    }
    tiles->addTile(QStringLiteral("Сменить шаблон записи"), [this] {
        // Read afresh: another window may have stored a new one.
        m_screen.navigator.push(new NotepadRecordColumnPage(m_screen, getDefaultRecord(m_screen.settings)));
    });
    layout->addWidget(tiles, 1);
}

void NotepadSettingsPage::showPolicy() {
    // The tile offers the opposite of the current mode: under ModePolicyPIN it offers to turn the
    // extra notepad password on, under any other mode to turn it off.
    const QString text = m_policy == NotepadPolicyMode::ModePolicyPIN
                             ? QStringLiteral("Включить дополнительный пароль Блокнота")
                             : QStringLiteral("Выключить дополнительный пароль Блокнота");
    m_tiles->setTileText(m_policyTile, text);
}

void NotepadSettingsPage::switchPolicy() {
    // A press that arrives while a switch is still inside runUserAction returns at once, so one
    // switch cannot start inside another.
    if (m_busy) return;
    m_busy = true;
    CardContext context = m_screen.card;
    runUserAction(context.ui, [&] {
        // The switch makes the open notepad follow the device; the tile follows it too.
        if (ChangeNotepadPolicyButPress(context, m_notepad)) {
            // Only a switch that ChangeNotepadPolicyButPress reports as done updates m_policy and
            // the tile; after a failure the tile keeps its old text.
            m_policy = m_notepad.policy;
            showPolicy();
        }
    });
    m_busy = false;
}
