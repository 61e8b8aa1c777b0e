// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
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

    // The hidden sign after the title text; null without a title.
    QLabel* warningSign() const { return m_warningSign; }

private:
    QLabel* m_warningSign = nullptr;
};

// The bar on top of every page: a back arrow when onBack is given, the title piece, and a menu button when a menu
// is given.
class AppBar : public QWidget {
    Q_OBJECT
public:
    AppBar(const QString& title, std::function<void()> onBack, QMenu* menu, QWidget* parent = nullptr);

    QToolButton* menuButton() const { return m_menuButton; }
    // A page's own action, placed left of the menu button.
    QToolButton* addActionButton(char16_t glyph, const QString& tooltip);
    // A highlighted action draws its icon in the accent colour.
    void setHighlighted(QToolButton* button, bool on);
    // A red warning sign after the title.
    void setTitleWarning(bool on, const QString& tooltip = {});
    // What the title (the logo and its text) tells on hovering; empty for nothing.
    void setTitleToolTip(const QString& text);
    QString titleToolTip() const;
    bool hasTitleWarning() const;
    void refreshIcons();

private:
    QToolButton* m_backButton = nullptr;
    QToolButton* m_menuButton = nullptr;
    QList<QToolButton*> m_actionButtons;
    AppBarTitle* m_title;
};
