#include "device_settings_page.h"

#include <QVBoxLayout>

#include "base/texts.h"
#include "card_utils/user_action.h"
#include "device_service.h"
#include "widgets/app_bar.h"
#include "widgets/tile_grid.h"

DeviceSettingsPage::DeviceSettingsPage(ScreenContext screen, int64_t version, QWidget* parent)
    : QWidget(parent), m_screen(screen) {
    setObjectName(QStringLiteral("deviceSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(
        QStringLiteral("Управление устройством"), [this] { m_screen.navigator.pop(); }, nullptr, this));
    auto* tiles = new TileGrid(this);
    tiles->addTile(SharedText::makeDuplicate,
                   [this] { m_screen.navigator.push(m_screen.screens.duplicatePage(m_screen.navigator)); });
    tiles->addTile(QStringLiteral("Очистить устройство"), [this] { runOnce(wipeDevice); });
    if (version >= firstDsKeyChangeVersion)
        tiles->addTile(QStringLiteral("Сменить ключ ДС"), [this] { runOnce(changeDsKey); });
    layout->addWidget(tiles, 1);
}

void DeviceSettingsPage::runOnce(bool (*operation)(CardContext&)) {
    if (m_busy) return;
    m_busy = true;
    CardContext context = m_screen.card;
    runUserAction(context.ui, [&] { operation(context); });
    m_busy = false;
}
