// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QWidget>

#include "widgets/navigator.h"
#include "widgets/screens.h"

// Records what the pages ask of the navigator and the page directory.
class RecordingShell : public Navigator, public Screens {
public:
    // A replace is recorded in pushed just like a push, so a test cannot tell them apart; pop only
    // counts.
    void push(QWidget* page) override { pushed.append(page); }
    void pop() override { ++pops; }
    void replace(QWidget* page) override { pushed.append(page); }
    // Returns at once, as if the page had already closed.
    void waitUntilClosed(QWidget*) override {}

    // Each factory returns a fresh empty QWidget whose objectName tells the test which page was
    // asked for; the shell keeps no pointer to it, so the caller owns it.
    QWidget* passwordsPage(Navigator&) override { return named("passwords"); }
    QWidget* passwordChangePage(Navigator&, PasChangeMode) override { return named("passwordChange"); }
    QWidget* deviceSettingsPage(Navigator&) override { return named("deviceSettings"); }
    QWidget* settingsPage(Navigator&, std::function<void(const ApplSettings&)>) override { return named("settings"); }
    QWidget* aboutPage(Navigator&) override { return named("about"); }
    QWidget* duplicatePage(Navigator&) override { return named("duplicate"); }
    QWidget* groupsPage(Navigator&) override { return named("groups"); }
    QWidget* notepadPage(Navigator&) override { return named("notepad"); }

    QList<QWidget*> pushed;
    int pops = 0;

private:
    // Made without a parent, so it is freed only by whoever takes it.
    QWidget* named(const char* name) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        return page;
    }
};
