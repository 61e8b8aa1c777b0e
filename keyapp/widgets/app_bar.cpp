// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/texts.h"
#include "buttons.h"
#include "theme.h"

namespace {

// Logo height in points; svgPixmap turns it into device pixels.
constexpr int logoHeight = 25;
// Dynamic property set on tool buttons and read by refreshIcons to pick the accent colour.
const char* const highlightedProperty = "highlighted";

}  // namespace

AppBarTitle::AppBarTitle(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    auto* logo = new QLabel(this);
    // Rendered for the widget's pixel ratio: at ratio 2, the 25-point logo is drawn 50 pixels
    // high, so it stays sharp.
    logo->setPixmap(svgPixmap(QStringLiteral(":/images/logo.svg"), logoHeight, devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(SharedText::productName);
    layout->addWidget(logo);
    // Without a title there is no text row and no warning sign, so warningSign stays null and
    // AppBar's warning calls do nothing.
    if (!title.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addStretch();
        auto* text = new QLabel(title, this);
        text->setObjectName(QStringLiteral("appBarTitleText"));
        text->setAlignment(Qt::AlignCenter);
        QFont font = text->font();
        font.setWeight(QFont::DemiBold);
        text->setFont(font);
        row->addWidget(text);
        // The sign starts hidden in the text's row, between two stretches, so showing it keeps the
        // text and sign centred as a pair.
        m_warningSign = new QLabel(this);
        m_warningSign->setObjectName(QStringLiteral("appBarWarning"));
        m_warningSign->setPixmap(Theme::glyphIcon(IconGlyph::warning, ThemeColor::warningRed, 18).pixmap(18, 18));
        m_warningSign->hide();
        row->addWidget(m_warningSign);
        row->addStretch();
        layout->addLayout(row);
    }
}

AppBar::AppBar(const QString& title, std::function<void()> onBack, QMenu* menu, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    // Lets a style sheet paint the bar's background, which a plain QWidget subclass otherwise
    // leaves undrawn.
    setAttribute(Qt::WA_StyledBackground);
    setMinimumHeight(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    if (onBack) {
        m_backButton = makeGlyphButton(IconGlyph::arrowBack, QStringLiteral("Назад"), this);
        m_backButton->setToolTip(QStringLiteral("Назад (Esc, Alt+←)"));
        // The keys act on the page the bar heads, wherever the focus is in it; the arrow does the same.
        QWidget* page = parent ? parent : this;
        // Each shortcut is owned by the page and clicks the arrow, so the keys reach onBack by the
        // same path as a click.
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Alt+Left"))})
            new QShortcut(keys, page, m_backButton, &QToolButton::click, Qt::WidgetWithChildrenShortcut);
        // onBack is moved into the lambda, which lives as long as the connection and so as long as
        // the bar.
        connect(m_backButton, &QToolButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
        layout->addWidget(m_backButton);
    } else {
        // Space as wide as a glyph button plus 8 stands in for the missing arrow, so the title
        // stays centred. The menu side does the same.
        layout->addSpacing(glyphButtonSize + 8);
    }
    layout->addStretch();
    m_title = new AppBarTitle(title, this);
    layout->addWidget(m_title);
    layout->addStretch();
    if (menu) {
        m_menuButton = makeGlyphButton(IconGlyph::moreVert, QStringLiteral("Меню"), this);
        m_menuButton->setMenu(menu);
        // InstantPopup opens the menu on any press, and the style sheet hides the drop-down arrow
        // a menu button would draw.
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        layout->addWidget(m_menuButton);
    } else {
        layout->addSpacing(glyphButtonSize + 8);
    }
    refreshIcons();
    // All icons are redrawn whenever the theme changes.
    connect(&Theme::notifier(), &ThemeNotifier::changed, this, &AppBar::refreshIcons);
}

QToolButton* AppBar::addActionButton(char16_t glyph, const QString& tooltip) {
    auto* button = makeGlyphButton(glyph, tooltip, this);
    // The layout is the QHBoxLayout built in the constructor, so the cast holds.
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Left of the menu button, or of the space that stands in for it.
    row->insertWidget(row->count() - 1, button);
    m_actionButtons.append(button);
    refreshIcons();
    return button;
}

void AppBar::setHighlighted(QToolButton* button, bool on) {
    // Kept on the button so the state survives theme changes; refreshIcons then recolours every
    // button.
    button->setProperty(highlightedProperty, on);
    refreshIcons();
}

void AppBar::setTitleWarning(bool on, const QString& tooltip) {
    // Does nothing when the title had no text, since then there is no sign.
    if (QLabel* sign = m_title->warningSign()) {
        sign->setToolTip(tooltip);
        // The tooltip also serves as the sign's accessible name.
        sign->setAccessibleName(tooltip);
        sign->setVisible(on);
    }
}

void AppBar::setTitleToolTip(const QString& text) { m_title->setToolTip(text); }

QString AppBar::titleToolTip() const { return m_title->toolTip(); }

// isHidden rather than isVisible, so the answer does not depend on whether the bar itself is
// shown.
bool AppBar::hasTitleWarning() const { return m_title->warningSign() && !m_title->warningSign()->isHidden(); }

void AppBar::refreshIcons() {
    // The bar is navy in the light theme, so its icons are light in both themes.
    const QColor plain = Theme::isDark() ? ThemeColor::paleCyan : QColor(Qt::white);
    QList<QToolButton*> buttons = m_actionButtons;
    // The back and menu buttons may be null; the loop skips them.
    buttons << m_backButton << m_menuButton;
    for (QToolButton* button : buttons) {
        if (!button) continue;
        const bool highlighted = button->property(highlightedProperty).toBool();
        // glyphOf reads the glyph stored by setGlyph, so each button gets its own glyph in the new
        // colour.
        button->setIcon(Theme::glyphIcon(glyphOf(button), highlighted ? ThemeColor::orange : plain, glyphButtonSize));
    }
}

QPixmap svgPixmap(const QString& resource, int height, qreal scale) {
    QSvgRenderer renderer(resource);
    const QSizeF size = renderer.defaultSize();
    // Width follows the SVG's aspect ratio: a default size of 100×40 at height 25 and scale 2
    // gives 125×50 pixels.
    const QSize target(qRound(size.width() * height / size.height() * scale), qRound(height * scale));
    QPixmap pixmap(target);
    // A new QPixmap holds undefined content, so it is cleared to transparent first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    // With the ratio set, Qt lays the pixmap out at height points, not at its pixel height.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}
