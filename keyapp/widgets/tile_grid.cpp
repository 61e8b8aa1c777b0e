// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile_grid.h"

#include <QGridLayout>
#include <QPushButton>

#include "buttons.h"

namespace {

constexpr int tileHeight = 100;
constexpr int tileInset = 20;
// Room the tile's own padding takes from its label.
constexpr int labelInset = 16;

// The label with a line break wherever the next word would pass the width; a single word too long stays whole.
QString wrapped(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QStringLiteral("\r\n"))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

QPushButton* makeTileButton(const QString& text, QWidget* parent) {
    QPushButton* tile = makeRaisedButton(text, parent);
    tile->setObjectName(QStringLiteral("tileButton"));
    tile->setFixedHeight(tileHeight);
    return tile;
}

TileGrid::TileGrid(QWidget* parent) : QWidget(parent), m_layout(new QGridLayout(this)) {
    m_layout->setContentsMargins(tileInset / 2, tileInset / 2, tileInset / 2, tileInset / 2);
    m_layout->setSpacing(tileInset);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The tiles follow the grid's width, never the other way round: the page can always be made narrower.
    setMinimumWidth(1);
}

QPushButton* TileGrid::addTile(const QString& text, std::function<void()> action) {
    QPushButton* tile = makeTileButton(text, this);
    const int index = static_cast<int>(m_tiles.size());
    m_layout->addWidget(tile, index / 2, index % 2);
    m_tiles.append(tile);
    connect(tile, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return tile;
}

void TileGrid::setTileText(QPushButton* tile, const QString& text) {
    tile->setAccessibleName(text);
    tile->setText(text);
    fitLabel(tile);
}

void TileGrid::fitLabel(QPushButton* tile) {
    if (tile->width() > labelInset)
        tile->setText(wrapped(tile->accessibleName(), tile->fontMetrics(), tile->width() - labelInset));
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int tileWidth = qMax(0, width() / 2 - tileInset);
    for (QPushButton* tile : m_tiles) {
        tile->setFixedWidth(tileWidth);
        fitLabel(tile);
    }
}
