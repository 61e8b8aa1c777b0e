/*
 * Shared building blocks for the pages: a title with the logo and an optional caption, an app bar
 * with optional back and menu buttons, a button drawn with a gradient outline, and factories for
 * raised, flat and glyph buttons. Each glyph button keeps its glyph's code in a dynamic property,
 * because a QIcon cannot be asked which glyph it shows. setGlyph first paints the icon in the
 * theme's foreground colour. AppBar::refreshIcons later reads the property back and repaints the
 * same glyph in the bar's own colour.
 */
#include "def.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme.h"

namespace {

// logoHeight is the logo's logical height in the app bar. glyphSize is the icon edge, also used
// for the spacer that replaces a missing button.
constexpr int logoHeight = 25;
constexpr int gradientRadius = 8;
constexpr int gradientLabelPt = 20;
constexpr int glyphSize = 24;
const char* const glyphProperty = "glyph";

// The width keeps the SVG's aspect ratio at logoHeight. For example, a 200×50 default size at
// scale 2 gives a 200×50 pixmap. Setting the ratio to 2 then shows it at 100×25 logical pixels.
QPixmap renderLogo(qreal scale) {
    QSvgRenderer renderer(QStringLiteral(":/images/logo.svg"));
    const QSizeF size = renderer.defaultSize();
    const QSize target(qRound(size.width() * logoHeight / size.height() * scale), qRound(logoHeight * scale));
    QPixmap pixmap(target);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before the SVG is
    // drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

}  // namespace

AppBarTitle::AppBarTitle(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    auto* logo = new QLabel(this);
    logo->setPixmap(renderLogo(devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("VIREL NX"));
    layout->addWidget(logo);
    // With an empty title only the logo is shown.
    if (!title.isEmpty()) {
        auto* text = new QLabel(title, this);
        text->setObjectName(QStringLiteral("appBarTitleText"));
        text->setAlignment(Qt::AlignCenter);
        QFont font = text->font();
        font.setWeight(QFont::DemiBold);
        text->setFont(font);
        layout->addWidget(text);
    }
}

AppBar::AppBar(const QString& title, std::function<void()> onBack, QMenu* menu, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumHeight(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    // Without a back action, a blank of glyphSize + 8 takes the button's place. The menu side does
    // the same, so the title stays centred either way.
    if (onBack) {
        m_backButton = makeGlyphButton(IconGlyph::arrowBack, QStringLiteral("Назад"), this);
        // The callback is moved into the lambda, which owns it for as long as the connection
        // lasts.
        connect(m_backButton, &QToolButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
        layout->addWidget(m_backButton);
    } else {
        layout->addSpacing(glyphSize + 8);
    }
    layout->addStretch();
    layout->addWidget(new AppBarTitle(title, this));
    layout->addStretch();
    if (menu) {
        m_menuButton = makeGlyphButton(IconGlyph::moreVert, QStringLiteral("Меню"), this);
        m_menuButton->setMenu(menu);
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        // Hides the drop-down arrow, so the button shows only its glyph and the menu opens on a
        // plain click.
        m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        layout->addWidget(m_menuButton);
    } else {
        layout->addSpacing(glyphSize + 8);
    }
    // Repaints the glyphs that setGlyph drew in the foreground colour with the bar's own colour.
    refreshIcons();
}

void AppBar::refreshIcons() {
    // The bar is navy in the light theme, so its icons are light in both themes.
    for (QToolButton* button : {m_backButton, m_menuButton}) {
        // The glyph comes back from the property that setGlyph stored as an int and is cast back
        // to char16_t. A button that was not created has a null pointer and is skipped.
        if (button)
            button->setIcon(Theme::glyphIcon(static_cast<char16_t>(button->property(glyphProperty).toInt()),
                                             Theme::isDark() ? ThemeColor::paleCyan : QColor(Qt::white), glyphSize));
    }
}

GradientButton::GradientButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    QFont labelFont = font();
    labelFont.setPointSize(gradientLabelPt);
    setFont(labelFont);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
}

// Text size plus 56 in width and 28 in height of padding; for example, text measuring 200×24 asks
// for 256×52.
QSize GradientButton::sizeHint() const {
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
    return {textSize.width() + 56, textSize.height() + 28};
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 inset keeps a 3-pixel focus pen inside the widget, so the outline is not clipped at
    // the edges.
    const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
    gradient.setColorAt(0, ThemeColor::orange);
    gradient.setColorAt(1, ThemeColor::teal);
    // A teal wash fills the shape at alpha 60 while pressed and 25 on hover. Otherwise the painter
    // keeps its default no-brush, and the inside stays transparent.
    if (isDown() || underMouse()) {
        QColor wash = ThemeColor::teal;
        wash.setAlpha(isDown() ? 60 : 25);
        painter.setBrush(wash);
    }
    painter.setPen(QPen(QBrush(gradient), hasFocus() ? 3.0 : 2.0));
    painter.drawRoundedRect(frame, gradientRadius, gradientRadius);
    // The disabled text takes the palette's disabled button colour instead of the theme's
    // foreground colour.
    painter.setPen(isEnabled() ? Theme::foreground() : palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// The object name is the only thing that sets these apart from a plain QPushButton.
QPushButton* makeRaisedButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("raisedButton"));
    button->setAccessibleName(text);
    return button;
}

QPushButton* makeFlatButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("flatButton"));
    button->setAccessibleName(text);
    // Without auto-default the flat button never becomes the dialog's default, so Enter does not
    // press it when it gains focus.
    button->setAutoDefault(false);
    return button;
}

// StrongFocus makes the icon-only button reachable by both Tab and click. The tooltip doubles as
// its accessible name, since it has no text.
QToolButton* makeGlyphButton(char16_t glyph, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(glyphSize, glyphSize));
    setGlyph(button, glyph);
    return button;
}

// The glyph is kept as a property so it can be repainted in another colour later. It is first
// drawn in the theme's foreground colour.
void setGlyph(QToolButton* button, char16_t glyph) {
    button->setProperty(glyphProperty, static_cast<int>(glyph));
    button->setIcon(Theme::glyphIcon(glyph, Theme::foreground(), glyphSize));
}
