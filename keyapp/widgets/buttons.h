// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

class QAbstractButton;
class QToolButton;

inline constexpr int glyphButtonSize = 24;

// An outlined button whose outline runs from orange to teal; label in 20-point type. Given less width than its label
// takes on one line, the label wraps at its spaces.
class GradientButton : public QPushButton {
    Q_OBJECT
public:
    explicit GradientButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The "OK" that confirms the form of a page (in Latin letters, unlike the dialogs' "ОК").
GradientButton* makePageOkButton(QWidget* parent);

// Buttons of dialogs: a raised one for confirming, a flat one for cancelling. Enter presses any of them that has the
// focus, on a page too; in a dialog, from anywhere else it presses the dialog's default button.
QPushButton* makeRaisedButton(const QString& text, QWidget* parent);
QPushButton* makeFlatButton(const QString& text, QWidget* parent);
// A link that opens a page or a document: underlined text in the secondary colour.
QPushButton* makeLinkButton(const QString& text, QWidget* parent);

// Ctrl+Enter, with either Enter key, presses the button from anywhere in scope; its tooltip says so.
void pressOnCtrlEnter(QPushButton* button, QWidget* scope);

// Enter presses the button when it has the focus, as Space does.
void pressOnEnter(QAbstractButton* button);

// An icon-only tool button; its tooltip is also its accessible name. Enter presses it.
QToolButton* makeGlyphButton(char16_t glyph, const QString& tooltip, QWidget* parent);
void setGlyph(QToolButton* button, char16_t glyph);
char16_t glyphOf(const QToolButton* button);
