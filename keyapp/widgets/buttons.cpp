// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVariant>

#include "theme.h"

namespace {

// Corner radius of the outline, in pixels.
constexpr int gradientRadius = 8;
constexpr int gradientLabelPt = 20;
// Between the label and the outline.
constexpr int gradientPaddingX = 28;
constexpr int gradientPaddingY = 14;
// Shared by the height calculation and painting, so the measured and drawn text wrap alike.
constexpr int gradientLabelFlags = Qt::AlignCenter | Qt::TextWordWrap;
// Which glyph a tool button shows, so its icon can be drawn again in another theme's colour.
const char* const glyphProperty = "glyph";

// Tool buttons take only Space from the keyboard; users press what has the focus with Enter as well.
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the button itself; returning true swallows the key so the button never sees
    // that Enter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Return or keypad Enter pass. Any other modifier, as in Ctrl+Enter, is left to
        // other handlers such as pressOnCtrlEnter's shortcuts.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // The watched object is a button, because pressOnEnter installs the filter on the button
        // it is given.
        static_cast<QAbstractButton*>(watched)->click();
        return true;
    }
};

}  // namespace

GradientButton::GradientButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    QFont labelFont = font();
    labelFont.setPointSize(gradientLabelPt);
    setFont(labelFont);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    // Auto-default makes the button the one Enter presses while it has focus inside a dialog.
    setAutoDefault(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets a layout grow the button's height when the label wraps at a narrow
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize GradientButton::sizeHint() const {
    // The preferred size keeps the whole label on one line, with padding on each side.
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
    return {textSize.width() + 2 * gradientPaddingX, textSize.height() + 2 * gradientPaddingY};
}

QSize GradientButton::minimumSizeHint() const {
    // The narrowest width fits the widest single word plus padding, so wrapping never splits a
    // word; the height then follows from that width.
    int widestWord = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widestWord = qMax(widestWord, fontMetrics().horizontalAdvance(word));
    const int width = widestWord + 2 * gradientPaddingX;
    return {width, heightForWidth(width)};
}

bool GradientButton::hasHeightForWidth() const { return true; }

int GradientButton::heightForWidth(int width) const {
    // qMax keeps the wrap width at least 1 even when the padding exceeds the given width.
    const QRect label = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 2 * gradientPaddingX), QWIDGETSIZE_MAX),
                                                   gradientLabelFlags, text());
    // The wrapped label's height plus top and bottom padding: two lines of 30 pixels give 60 + 28
    // = 88.
    return label.height() + 2 * gradientPaddingY;
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 1.5 so the 3-pixel focus outline stays inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // A diagonal gradient: orange at the top-left, fading to teal at the bottom-right.
    QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
    gradient.setColorAt(0, ThemeColor::orange);
    gradient.setColorAt(1, ThemeColor::teal);
    // Pressed fills the button with teal at alpha 60 and hover at 25. Otherwise no brush is set,
    // so the inside stays unfilled.
    if (isDown() || underMouse()) {
        QColor wash = ThemeColor::teal;
        wash.setAlpha(isDown() ? 60 : 25);
        painter.setBrush(wash);
    }
    // Focus thickens the outline from 2 to 3.
    painter.setPen(QPen(QBrush(gradient), hasFocus() ? 3.0 : 2.0));
    painter.drawRoundedRect(frame, gradientRadius, gradientRadius);
    painter.setPen(isEnabled() ? Theme::foreground() : palette().color(QPalette::Disabled, QPalette::ButtonText));
    // Only the horizontal padding is cut off, matching the width heightForWidth wraps at; vertical
    // centring places the text.
    painter.drawText(rect().adjusted(gradientPaddingX, 0, -gradientPaddingX, 0), gradientLabelFlags, text());
}

GradientButton* makePageOkButton(QWidget* parent) {
    auto* button = new GradientButton(QStringLiteral("OK"), parent);
    // The object name lets style sheets or findChild address the page's OK button.
    button->setObjectName(QStringLiteral("okButton"));
    return button;
}

QPushButton* makeRaisedButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("raisedButton"));
    button->setAccessibleName(text);
    // The raised and flat buttons differ only in object name, which style sheets can target; both
    // answer Enter when focused in a dialog.
    button->setAutoDefault(true);
    return button;
}

QPushButton* makeFlatButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("flatButton"));
    button->setAccessibleName(text);
    button->setAutoDefault(true);
    return button;
}

QPushButton* makeLinkButton(const QString& text, QWidget* parent) {
    QPushButton* link = makeFlatButton(text, parent);
    // Renamed after makeFlatButton, so style rules for linkLabel apply instead of those for
    // flatButton.
    link->setObjectName(QStringLiteral("linkLabel"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

void pressOnCtrlEnter(QPushButton* button, QWidget* scope) {
    button->setToolTip(QStringLiteral("Ctrl+Enter"));
    for (const QKeySequence& keys :
         {QKeySequence(QStringLiteral("Ctrl+Return")), QKeySequence(QStringLiteral("Ctrl+Enter"))})
        new QShortcut(keys, scope, button, &QPushButton::click, Qt::WidgetWithChildrenShortcut);
}

// The filter is parented to the button, so it is deleted with it.
void pressOnEnter(QAbstractButton* button) { button->installEventFilter(new EnterPresses(button)); }

QToolButton* makeGlyphButton(char16_t glyph, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    // StrongFocus lets tool buttons take focus by Tab and click, which the Enter filter needs to
    // receive keys.
    button->setFocusPolicy(Qt::StrongFocus);
    pressOnEnter(button);
    button->setIconSize(QSize(glyphButtonSize, glyphButtonSize));
    // setGlyph stores the glyph and sets a first themed icon; AppBar::refreshIcons may later
    // replace it in other colours.
    setGlyph(button, glyph);
    return button;
}

// Reads back the glyph saved by setGlyph; a button without one gives 0.
char16_t glyphOf(const QToolButton* button) { return static_cast<char16_t>(button->property(glyphProperty).toInt()); }

void setGlyph(QToolButton* button, char16_t glyph) {
    // Stored as an int inside the property's QVariant; glyphOf casts it back.
    button->setProperty(glyphProperty, static_cast<int>(glyph));
    button->setIcon(Theme::themedGlyphIcon(glyph));
}
