#pragma once

#include <QWidget>
#include <functional>

// A page whose screen comes later: its title, a note of what it will hold, and the back arrow.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& note, std::function<void()> onBack, QWidget* parent = nullptr);
};
