#pragma once

#include <QWidget>
#include <functional>

class QGridLayout;
class QPushButton;

// Tiles two to a row, each half the page's width less 20 points and 100 points high.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    explicit TileGrid(QWidget* parent = nullptr);

    QPushButton* addTile(const QString& text, std::function<void()> action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGridLayout* m_layout;
    QList<QPushButton*> m_tiles;
};
