// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "notepad.h"
#include "widgets/screen_context.h"

class QPushButton;
class TileGrid;

// "Настройки Блокнота": the notepad password's policy, change and unblock (devices above version 5), and the record
// template.
class NotepadSettingsPage : public QWidget {
    Q_OBJECT
public:
    NotepadSettingsPage(ScreenContext screen, Notepad& notepad, QWidget* parent = nullptr);

    // Null on devices without the notepad password.
    QPushButton* policyTile() const { return m_policyTile; }

private:
    void switchPolicy();
    void showPolicy();

    ScreenContext m_screen;
    Notepad& m_notepad;
    NotepadPolicyMode m_policy;
    TileGrid* m_tiles;
    QPushButton* m_policyTile = nullptr;
    bool m_busy = false;
};
