// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "dubl_fields.h"
#include "dubl_screen.h"

class QPushButton;

// "Резервная копия": the three steps of a backup, each a tile that opens the backup dialog in its mode.
class DublCardPageNew : public QWidget {
    Q_OBJECT
public:
    DublCardPageNew(ScreenContext screen, NotepadCopy notepad, QWidget* parent = nullptr);

    QPushButton* tile(DublMode mode) const { return m_tiles[static_cast<int>(mode)]; }

private:
    DublScreen m_dubl;
    QPushButton* m_tiles[3] = {};
};
