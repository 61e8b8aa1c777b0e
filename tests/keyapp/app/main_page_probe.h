// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QToolButton>

#include "main_page/common_container.h"
#include "main_page/encryption_form.h"
#include "main_page/main_page.h"

// The form of the work mode on the main page.
inline CommonContainer* modeForm(MainPage& page, WorkMode mode) {
    for (CommonContainer* container : page.findChildren<CommonContainer*>()) {
        if (container->form().workMode() == mode) return container;
    }
    ADD_FAILURE() << "no form of mode " << static_cast<int>(mode);
    return nullptr;
}

// What the GR tab's group menu offers when the user opens it: the group names, or its one line when it has none.
// Choosing `chosen`, when offered, selects it.
inline QStringList openGroupMenu(MainPage& page, const QString& chosen = {}) {
    CommonContainer* gr = modeForm(page, WorkMode::ModeGR);
    if (!gr) return {};
    QStringList offered;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        QAction* choice = nullptr;
        for (QAction* action : menu->actions()) {
            offered << action->text();
            if (!chosen.isEmpty() && action->text() == chosen) choice = action;
        }
        if (choice) choice->trigger();
        if (menu->isVisible()) menu->close();
    });
    poll.start(20);
    gr->findChild<QToolButton*>(QStringLiteral("groupSelector"))->click();
    return offered;
}
