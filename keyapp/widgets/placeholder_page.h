#pragma once

#include <QWidget>
#include <functional>

// A page whose screen comes later: its title, a note of what it will hold, and the back arrow.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& note, std::function<void()> onBack, QWidget* parent = nullptr);
};

class Navigator;

// Pushes a placeholder whose back arrow pops it; returns it so a caller can wait for it to close.
QWidget* pushPlaceholder(Navigator& navigator, const QString& title, const QString& note);
