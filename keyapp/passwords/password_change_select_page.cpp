// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_change_select_page.h"

#include <QVBoxLayout>

#include "base/texts.h"
#include "widgets/app_bar.h"
#include "widgets/tile_grid.h"

PasswordChangeSelectPage::PasswordChangeSelectPage(ScreenContext screen, QWidget* parent)
    : QWidget(parent), m_screen(screen) {
    setObjectName(QStringLiteral("passwordChangeSelectPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The back arrow removes this page from the navigator.
    layout->addWidget(new AppBar(
        QStringLiteral("Управление паролями"), [this] { m_screen.navigator.pop(); }, nullptr, this));
    auto* tiles = new TileGrid(this);
    // Each row is one tile, shown in this order; a new mode needs only a row here.
    const struct {
        QString text;
        PasChangeMode mode;
    } entries[] = {
        {SharedText::changePin, PasChangeMode::changePIN},
        {SharedText::unblockPin, PasChangeMode::unblockPIN},
        {SharedText::changePuk, PasChangeMode::changePUK},
        {QStringLiteral("Сменить пароль очистки"), PasChangeMode::changeClear},
    };
    for (const auto& entry : entries) {
        // Each tile keeps its own copy of the mode, and every press builds a fresh change page for
        // it.
        tiles->addTile(entry.text, [this, mode = entry.mode] {
            m_screen.navigator.push(m_screen.screens.passwordChangePage(m_screen.navigator, mode));
        });
    }
    layout->addWidget(tiles, 1);
}
