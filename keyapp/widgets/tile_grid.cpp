#include "tile_grid.h"

#include <QGridLayout>
#include <QPushButton>

#include "buttons.h"

namespace {

constexpr int tileHeight = 100;
constexpr int tileInset = 20;

}  // namespace

TileGrid::TileGrid(QWidget* parent) : QWidget(parent), m_layout(new QGridLayout(this)) {
    m_layout->setContentsMargins(tileInset / 2, tileInset / 2, tileInset / 2, tileInset / 2);
    m_layout->setSpacing(tileInset);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
}

QPushButton* TileGrid::addTile(const QString& text, std::function<void()> action) {
    auto* tile = makeRaisedButton(text, this);
    tile->setObjectName(QStringLiteral("tileButton"));
    tile->setFixedHeight(tileHeight);
    const int index = static_cast<int>(m_tiles.size());
    m_layout->addWidget(tile, index / 2, index % 2);
    m_tiles.append(tile);
    connect(tile, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return tile;
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int tileWidth = qMax(0, width() / 2 - tileInset);
    for (QPushButton* tile : m_tiles) tile->setFixedWidth(tileWidth);
}
