#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

// An SVG resource drawn at the given height in points for a screen of the given pixel ratio.
QPixmap svgPixmap(const QString& resource, int height, qreal scale);

// The product logo, 25 points high, with an optional title text below it.
class AppBarTitle : public QWidget {
    Q_OBJECT
public:
    explicit AppBarTitle(const QString& title = {}, QWidget* parent = nullptr);
};

// The bar on top of every page: a back arrow when onBack is given, the title piece, and a menu button when a menu
// is given.
class AppBar : public QWidget {
    Q_OBJECT
public:
    AppBar(const QString& title, std::function<void()> onBack, QMenu* menu, QWidget* parent = nullptr);

    QToolButton* menuButton() const { return m_menuButton; }
    void refreshIcons();

private:
    QToolButton* m_backButton = nullptr;
    QToolButton* m_menuButton = nullptr;
};
