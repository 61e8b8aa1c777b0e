/*
 * Builds a page that is an app bar with a title and a back action over a centred, wrapping note,
 * and pushes it onto a navigator. The back action the page gets pops that navigator, so the page
 * removes itself when its back arrow is pressed.
 */
#include "placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app_bar.h"
#include "navigator.h"

PlaceholderPage::PlaceholderPage(const QString& title, const QString& note, std::function<void()> onBack,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("placeholderPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(title, std::move(onBack), nullptr, this));
    auto* text = new QLabel(note, this);
    text->setObjectName(QStringLiteral("placeholderNote"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(32, 32, 32, 32);
    // Stretch 1 gives the note all the height the app bar leaves free.
    layout->addWidget(text, 1);
}

QWidget* pushPlaceholder(Navigator& navigator, const QString& title, const QString& note) {
    // The lambda holds the navigator by reference, so the navigator must outlive the page. The
    // page is made without a parent, and push hands it to the navigator.
    auto* page = new PlaceholderPage(title, note, [&navigator] { navigator.pop(); });
    navigator.push(page);
    return page;
}
