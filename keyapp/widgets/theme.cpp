// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyleFactory>

// The resources live in a static library: without this the linker would leave them out.
static void initResources() { Q_INIT_RESOURCE(keyapp); }

namespace {

// Set by apply() and read at paint time by foreground(), so themed icons pick up a switch without
// being rebuilt.
bool g_dark = false;
// Empty until loadFonts() runs, and also when the icon font gave no family; drawGlyph then gets a
// font with an empty family.
QString g_iconFamily;

const QColor lightBackground{0xFA, 0xFA, 0xFA};
const QColor darkBackground{0x12, 0x1B, 0x2B};
const QColor darkSurface{0x1E, 0x2A, 0x3C};

// Only the colour roles set here differ from a default palette. Disabled text uses lighter(200) in
// the light theme, which brightens navy. It uses lighter(60) in the dark theme, and a factor below
// 100 darkens, so disabled pale cyan turns darker.
QPalette themePalette(bool dark) {
    const QColor text = dark ? ThemeColor::paleCyan : ThemeColor::navy;
    const QColor window = dark ? darkBackground : lightBackground;
    const QColor base = dark ? darkSurface : QColor(Qt::white);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    // Alternate rows take the window colour rather than the entry background.
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, dark ? ThemeColor::paleCyan.darker(140) : QColor(0x80, 0x8A, 0xA8));
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, ThemeColor::teal);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, ThemeColor::orange);
    palette.setColor(QPalette::Disabled, QPalette::Text, text.lighter(dark ? 60 : 200));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, text.lighter(dark ? 60 : 200));
    return palette;
}

// The pixel size is the shorter side of the rect, so a 24 by 30 rect draws a 24-pixel glyph
// centred in it.
void drawGlyph(QPainter& painter, const QRect& rect, char16_t glyph, const QColor& color) {
    QFont font(g_iconFamily);
    font.setPixelSize(qMin(rect.width(), rect.height()));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
}

// Holds only the code point and picks its colour each time it paints, so one QIcon follows every
// theme switch; nothing is cached between paints.
class ThemedGlyphEngine : public QIconEngine {
public:
    explicit ThemedGlyphEngine(char16_t glyph) : m_glyph(glyph) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The disabled mode takes the palette's disabled button text, which themePalette set.
        // Every other mode takes the theme's foreground.
        const QColor color = mode == QIcon::Disabled
                                 ? QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText)
                                 : Theme::foreground();
        drawGlyph(*painter, rect, m_glyph, color);
    }

    // Each request paints a new transparent pixmap of the asked size; the state is passed on but
    // paint ignores it.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        return pixmap;
    }

    // A copy needs only the glyph, because the colour is never stored.
    QIconEngine* clone() const override { return new ThemedGlyphEngine(m_glyph); }

private:
    char16_t m_glyph;
};

// The first arg call fills %1 to %8: text, app bar, dialog and menu background, app-bar text,
// teal, orange, tab indicator and navy. The second arg call fills %9, the lowest marker still
// left, with the page-dialog background. The triesLeft warning rule matches the property that
// showTriesLeft sets.
QString styleSheet(bool dark) {
    const QString text = (dark ? ThemeColor::paleCyan : ThemeColor::navy).name();
    const QString appBar = dark ? darkSurface.name() : ThemeColor::navy.name();
    return QStringLiteral(R"(
        QWidget#appBar { background: %2; }
        QWidget#appBar QLabel, QWidget#appBar QToolButton { color: %4; background: transparent; border: none; }
        QDialog { background: %3; }
        QDialog QLabel { color: %1; }
        QPushButton#raisedButton, QPushButton#tileButton {
            background: %5; color: white; border: none; border-radius: 6px; padding: 8px 18px; font-weight: 600;
        }
        QPushButton#tileButton { padding: 4px; }
        QPushButton#raisedButton:focus, QPushButton#tileButton:focus { border: 2px solid %6; }
        QPushButton#flatButton {
            background: transparent; color: %5; border: 1px solid transparent; border-radius: 6px; padding: 8px 14px;
            font-weight: 600;
        }
        QPushButton#flatButton:focus { border: 1px solid %5; }
        QToolButton { color: %1; background: transparent; border: none; }
        QToolButton:focus { border: 1px solid %5; border-radius: 4px; }
        QToolButton:checked { background: %5; border-radius: 6px; }
        QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 6px; }
        QLineEdit:focus { border: 2px solid %5; }
        QLabel#fieldError { color: #D32F2F; }
        QLabel#triesLeft[warning="true"] { color: %6; }
        QPushButton#linkLabel {
            color: %6; background: transparent; border: 1px solid transparent; padding: 2px 0; text-decoration: underline;
        }
        QPushButton#linkLabel:focus { border-bottom: 1px solid %6; }
        QToolButton#groupSelector { border: 1px solid %1; border-radius: 4px; padding: 8px 12px; }
        QToolButton#groupSelector:hover, QToolButton#groupSelector:focus { border: 2px solid %5; }
        QDialog#pageDialog { background: %9; }
        QMenu { background: %3; color: %1; border: 1px solid %5; }
        QMenu::item:selected { background: %5; color: white; }
        QTabBar { background: %5; }
        QTabBar::tab { background: %5; color: white; border: none; padding: 8px 6px; }
        QTabBar::tab:selected { color: %8; }
        QTabBar::tab:selected { border-bottom: 3px solid %7; }
    )")
        .arg(text, appBar, (dark ? darkSurface : QColor(Qt::white)).name(),
             (dark ? ThemeColor::paleCyan : QColor(Qt::white)).name(), ThemeColor::teal.name(),
             ThemeColor::orange.name(), ThemeColor::tabIndicator.name(), ThemeColor::navy.name())
        .arg((dark ? darkBackground : lightBackground).name());
}

}  // namespace

namespace Theme {

// The resources must be registered before their paths are read. A Montserrat file that fails to
// load is ignored, and the font named in apply() then falls back to another family. A failed icon
// font yields no families, which leaves the family empty.
void loadFonts() {
    initResources();
    for (const char* file : {":/fonts/Montserrat-Regular.ttf", ":/fonts/Montserrat-SemiBold.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    const int iconFont = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(iconFont);
    g_iconFamily = families.isEmpty() ? QString() : families.first();
}

// Reads the application's current palette, which apply() replaces; after the first apply this
// reports the theme's own window colour, not the desktop's.
bool systemPrefersDark() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

void apply(QApplication& app, bool dark) {
    // Set first, so anything that repaints during the palette and style sheet changes, or that
    // reacts to the signal, already sees the new theme.
    g_dark = dark;
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("Montserrat"));
    font.setPointSize(11);
    app.setFont(font);
    app.setPalette(themePalette(dark));
    app.setStyleSheet(styleSheet(dark));
    // Emitted last, after the palette and style sheet are in place, so listeners read finished
    // colours.
    emit notifier().changed(dark);
}

// Created on first use and shared by apply() and every listener.
ThemeNotifier& notifier() {
    static ThemeNotifier instance;
    return instance;
}

bool isDark() { return g_dark; }

QColor foreground() { return g_dark ? ThemeColor::paleCyan : ThemeColor::navy; }

QString iconFontFamily() { return g_iconFamily; }

// Adds a 1x and a 2x pixmap; with size 24 these are 24 by 24 and 48 by 48 at pixel ratio 2.
// Drawing uses logical coordinates, because the painter scales by the ratio. The colour is fixed
// at creation, so unlike themedGlyphIcon this icon keeps its colour after a theme switch.
QIcon glyphIcon(char16_t glyph, const QColor& color, int size) {
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawGlyph(painter, QRect(0, 0, size, size), glyph, color);
        // Finishes painting before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The QIcon takes ownership of the engine.
QIcon themedGlyphIcon(char16_t glyph) { return QIcon(new ThemedGlyphEngine(glyph)); }

}  // namespace Theme
