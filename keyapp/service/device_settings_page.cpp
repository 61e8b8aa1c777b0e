// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_settings_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "base/device_changes.h"
#include "base/texts.h"
#include "card_utils/user_action.h"
#include "device_service.h"
#include "reader_connection/reader_connection.h"
#include "widgets/app_bar.h"
#include "widgets/tile_grid.h"

// version decides the tiles. For example, 17 gives "make a duplicate" and "Очистить устройство",
// while 18 or more adds "Сменить ключ ДС".
DeviceSettingsPage::DeviceSettingsPage(ScreenContext screen, int64_t version, QWidget* parent)
    : QWidget(parent), m_screen(screen) {
    setObjectName(QStringLiteral("deviceSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(
        QStringLiteral("Управление устройством"), [this] { m_screen.navigator.pop(); }, nullptr, this));
    m_serialNumber = new QLabel(this);
    m_serialNumber->setObjectName(QStringLiteral("deviceSerialNumber"));
    // The number is compared with the one printed on the token, or copied into a message.
    m_serialNumber->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_serialNumber->setContentsMargins(20, 12, 20, 0);
    layout->addWidget(m_serialNumber);
    // Shows the serial known at construction. Later changes reach the label only when a
    // DeviceChanges object is present; without one the label keeps this value.
    showDeviceInUse(m_screen.card.reader.current_card_sn);
    if (DeviceChanges* changes = m_screen.card.deviceChanges)
        connect(changes, &DeviceChanges::deviceChanged, this, &DeviceSettingsPage::showDeviceInUse);
    auto* tiles = new TileGrid(this);
    tiles->addTile(SharedText::makeDuplicate,
                   [this] { m_screen.navigator.push(m_screen.screens.duplicatePage(m_screen.navigator)); });
    tiles->addTile(QStringLiteral("Очистить устройство"), [this] { runOnce(wipeDevice); });
    if (version >= firstDsKeyChangeVersion)
        tiles->addTile(QStringLiteral("Сменить ключ ДС"), [this] { runOnce(changeDsKey); });
    layout->addWidget(tiles, 1);
}

void DeviceSettingsPage::showDeviceInUse(const QString& serialNumber) {
    m_serialNumber->setText(QStringLiteral("Серийный номер: %1").arg(serialNumber));
    // With no device serial the label hides, rather than showing the caption with an empty number.
    m_serialNumber->setVisible(!serialNumber.isEmpty());
}

// m_busy refuses a second operation while one is still inside runUserAction, and is cleared once
// it returns. The operation works on its own copy of the card context. Its true or false result is
// not used here.
void DeviceSettingsPage::runOnce(bool (*operation)(CardContext&)) {
    if (m_busy) return;
    m_busy = true;
    CardContext context = m_screen.card;
    runUserAction(context.ui, [&] { operation(context); });
    m_busy = false;
}
