/*
 * Builds a page from an AppBar carrying the given title and back action, above a centred,
 * word-wrapped note that takes all remaining height.
 */
#include "placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "def.h"

PlaceholderPage::PlaceholderPage(const QString& title, const QString& note, std::function<void()> onBack,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("placeholderPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // No menu is given, so the bar reserves empty space on the menu side.
    layout->addWidget(new AppBar(title, std::move(onBack), nullptr, this));
    auto* text = new QLabel(note, this);
    text->setObjectName(QStringLiteral("placeholderNote"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(32, 32, 32, 32);
    layout->addWidget(text, 1);
}
