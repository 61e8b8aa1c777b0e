#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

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

// An outlined button whose outline runs from orange to teal; label in 20-point type.
class GradientButton : public QPushButton {
    Q_OBJECT
public:
    explicit GradientButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Buttons of dialogs: a raised one for confirming, a flat one for cancelling.
QPushButton* makeRaisedButton(const QString& text, QWidget* parent);
QPushButton* makeFlatButton(const QString& text, QWidget* parent);

// An icon-only tool button; its tooltip is also its accessible name.
QToolButton* makeGlyphButton(char16_t glyph, const QString& tooltip, QWidget* parent);
void setGlyph(QToolButton* button, char16_t glyph);
