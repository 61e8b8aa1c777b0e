// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>

class QGridLayout;
class QPushButton;

// A tile by itself: a raised button 100 points high.
QPushButton* makeTileButton(const QString& text, QWidget* parent);

// Tiles two to a row, each half the page's width less 20 points and 100 points high.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    explicit TileGrid(QWidget* parent = nullptr);

    QPushButton* addTile(const QString& text, std::function<void()> action);
    // The tile's label, which is also its accessible name; a long one breaks between words to fit the tile.
    void setTileText(QPushButton* tile, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitLabel(QPushButton* tile);

private:
    QGridLayout* m_layout;
    QList<QPushButton*> m_tiles;
};
