// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>

#include "copy_text/copy_text.h"
#include "group_operations.h"
#include "widgets/screen_context.h"

class QListWidget;
class QPushButton;

// "Управление группами": the device's groups, this device's own in orange, and the tiles of the group operations and
// of the exchange as text. Opened after the group list was read; the operations keep that list in step.
class GroupManagementPage : public QWidget {
    Q_OBJECT
public:
    explicit GroupManagementPage(ScreenContext screen, QWidget* parent = nullptr);

    QListWidget* groupListView() const { return m_list; }
    // The selected line; -1 with an empty list.
    int selectedPosition() const;
    QList<QPushButton*> tiles() const { return m_tiles; }

private:
    // The list as the cache holds it, with the selection kept inside it.
    void redraw();
    // After every dialog: also after those that change no group, since a change of token inside any of them drops
    // the list.
    void afterDialog();
    // A tile that works on the selected group: with none, an error and nothing opened.
    bool groupSelected();
    void openGroupDialog(GroupChangeMode mode);
    void openInviteDialog(GroupInviteMode mode);

    ScreenContext m_screen;
    CopyText m_copyText;
    QListWidget* m_list;
    QList<QPushButton*> m_tiles;
    int m_selected = 0;
    bool m_busy = false;
    // The token in use changed since the list was read.
    bool m_listOfAnotherToken = false;
};
