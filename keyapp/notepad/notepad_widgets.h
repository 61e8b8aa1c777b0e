#pragma once

#include <QColor>
#include <QString>

class QFrame;
class QPushButton;
class QToolButton;
class QWidget;

// Pieces the notepad's screens share.

namespace NotepadGlyph {
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t copy = 0xe14d;
inline constexpr char16_t remove = 0xe872;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t save = 0xe161;
inline constexpr char16_t openLink = 0xe5c8;
inline constexpr char16_t warning = 0xe002;
}  // namespace NotepadGlyph

// Unsaved changes and a nearly full device are shown in this colour.
inline const QColor notepadWarningRed{0xE5, 0x39, 0x35};

QFrame* makeDivider(QWidget* parent);

// The round add button at the bottom of a screen.
QToolButton* makeAddButton(const QString& tooltip, QWidget* parent);

// The glyph buttons under root redraw their icons in the theme's colour whenever it changes.
void glyphsFollowTheme(QWidget* root);
