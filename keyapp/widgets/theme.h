// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QString>

class QApplication;

namespace ThemeColor {
inline const QColor navy{0x01, 0x20, 0x69};  // light theme: app bar, icons, dialog and body text
inline const QColor tabIndicator{0x02, 0x20, 0x69};
inline const QColor teal{0x46, 0x9F, 0xB0};        // raised buttons, primary of the dark theme, snack bar
inline const QColor orange{0xFF, 0x57, 0x22};      // secondary colour of both themes
inline const QColor paleCyan{0xCC, 0xE6, 0xEB};    // dark theme: icons and text
inline const QColor warningRed{0xE5, 0x39, 0x35};  // unsaved changes, a nearly full device
}  // namespace ThemeColor

// Material Design icon font code points.
namespace IconGlyph {
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t groups = 0xf233;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t arrowDropDown = 0xe5c5;
inline constexpr char16_t arrowDropUp = 0xe5c7;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t deleteBin = 0xe872;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t save = 0xe161;
inline constexpr char16_t warning = 0xe002;
}  // namespace IconGlyph

// Tells the pieces that draw theme colours themselves (icons) that apply() switched the theme.
class ThemeNotifier : public QObject {
    Q_OBJECT
signals:
    void changed(bool dark);
};

namespace Theme {

ThemeNotifier& notifier();

// Registers the bundled fonts; call once after the application object exists.
void loadFonts();

// Applies the light or the dark theme to the whole application at once.
void apply(QApplication& app, bool dark);

// Whether the desktop's own palette is dark; read before the first apply().
bool systemPrefersDark();

bool isDark();

// The colour of icons and text in the current theme.
QColor foreground();

QString iconFontFamily();
QIcon glyphIcon(char16_t glyph, const QColor& color, int size = 24);
// The glyph in the colour of icons of the theme in force whenever it is drawn: a theme switch recolours it at once.
QIcon themedGlyphIcon(char16_t glyph);

}  // namespace Theme
