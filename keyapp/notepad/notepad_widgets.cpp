#include "notepad_widgets.h"

#include <QFrame>
#include <QToolButton>

#include "widgets/buttons.h"
#include "widgets/theme.h"

namespace {

constexpr int addButtonSize = 48;

}  // namespace

QFrame* makeDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QToolButton* makeAddButton(const QString& tooltip, QWidget* parent) {
    QToolButton* button = makeGlyphButton(NotepadGlyph::add, tooltip, parent);
    button->setObjectName(QStringLiteral("addButton"));
    button->setFixedSize(addButtonSize, addButtonSize);
    button->setIconSize(QSize(32, 32));
    button->setStyleSheet(QStringLiteral("QToolButton#addButton { background: %1; border-radius: %2px; }"
                                         "QToolButton#addButton:focus { border: 2px solid %3; }")
                              .arg(ThemeColor::teal.name())
                              .arg(addButtonSize / 2)
                              .arg(ThemeColor::orange.name()));
    button->setIcon(Theme::glyphIcon(NotepadGlyph::add, Qt::white, 32));
    return button;
}

void glyphsFollowTheme(QWidget* root) {
    QObject::connect(&Theme::notifier(), &ThemeNotifier::changed, root, [root] {
        for (QToolButton* button : root->findChildren<QToolButton*>()) {
            if (button->objectName() == QStringLiteral("addButton") || button->parent()->objectName() == "appBar")
                continue;
            if (const char16_t glyph = glyphOf(button)) setGlyph(button, glyph);
        }
    });
}
