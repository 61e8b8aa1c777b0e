// SPDX-License-Identifier: GPL-3.0-or-later
#include "dubl_card_page_new.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "dubl_dialog.h"
#include "widgets/app_bar.h"
#include "widgets/tile_grid.h"

namespace {

struct Tile {
    const char* text;
    DublMode mode;
};

// The order of the tiles from top to bottom.
constexpr Tile tiles[] = {
    {"Создать запрос\r\nдля резервирования", DublMode::createRequest},
    {"Считать данные\r\nдля резервирования", DublMode::acceptRequest},
    {"Записать зарезервированные\r\nданные", DublMode::acceptDubl},
};

}  // namespace

DublCardPageNew::DublCardPageNew(ScreenContext screen, NotepadCopy notepad, QWidget* parent)
    : QWidget(parent), m_dubl(screen, std::move(notepad)) {
    setObjectName(QStringLiteral("dublCardPageNew"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The bar's back action closes this page.
    layout->addWidget(new AppBar(
        QStringLiteral("Резервная копия"), [this] { m_dubl.screen().navigator.pop(); }, nullptr, this));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    for (const Tile& tile : tiles) {
        // The texts carry the product's "\r\n"; a button breaks its line at "\n".
        QPushButton* button = makeTileButton(QString::fromUtf8(tile.text).replace(QStringLiteral("\r\n"), "\n"), this);
        column->addWidget(button);
        // Indexed by each mode's value, so the three modes must be 0, 1 and 2 to fit m_tiles.
        m_tiles[static_cast<int>(tile.mode)] = button;
        connect(button, &QPushButton::clicked, this, [this, mode = tile.mode] {
            // The mode is captured by value; each click builds a modal dialog that is destroyed
            // when exec returns.
            DublDialog dialog(mode, m_dubl.flows(), this);
            dialog.exec();
        });
    }
    column->addStretch();
    layout->addLayout(column, 1);
}
