#include "password_change_select_page.h"

#include <QVBoxLayout>

#include "widgets/app_bar.h"
#include "widgets/tile_grid.h"

PasswordChangeSelectPage::PasswordChangeSelectPage(ScreenContext screen, QWidget* parent)
    : QWidget(parent), m_screen(screen) {
    setObjectName(QStringLiteral("passwordChangeSelectPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(
        QStringLiteral("Управление паролями"), [this] { m_screen.navigator.pop(); }, nullptr, this));
    auto* tiles = new TileGrid(this);
    const struct {
        const char* text;
        PasChangeMode mode;
    } entries[] = {
        {"Сменить ПИН", PasChangeMode::changePIN},
        {"Разблокировать ПИН", PasChangeMode::unblockPIN},
        {"Сменить PUK", PasChangeMode::changePUK},
        {"Сменить пароль очистки", PasChangeMode::changeClear},
    };
    for (const auto& entry : entries) {
        tiles->addTile(QString::fromUtf8(entry.text), [this, mode = entry.mode] {
            m_screen.navigator.push(m_screen.screens.passwordChangePage(m_screen.navigator, mode));
        });
    }
    layout->addWidget(tiles, 1);
}
