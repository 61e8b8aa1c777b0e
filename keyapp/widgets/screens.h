// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "base/appl_settings.h"
#include "base/pas_mode.h"

class Navigator;
class QWidget;

// The pages one screen opens on another, made by the shell: a feature reaches another feature's pages only
// through here. Each answers a new page that will live in the given navigator.
class Screens {
public:
    virtual ~Screens() = default;

    virtual QWidget* passwordsPage(Navigator& navigator) = 0;
    virtual QWidget* passwordChangePage(Navigator& navigator, PasChangeMode mode) = 0;
    virtual QWidget* deviceSettingsPage(Navigator& navigator) = 0;
    // onClosed gets the page's values when the user leaves it.
    virtual QWidget* settingsPage(Navigator& navigator, std::function<void(const ApplSettings&)> onClosed) = 0;
    virtual QWidget* aboutPage(Navigator& navigator) = 0;
    virtual QWidget* duplicatePage(Navigator& navigator) = 0;
    virtual QWidget* groupsPage(Navigator& navigator) = 0;
    // Reads the device's notepad first: nothing when the user stopped or the reading failed (the user was told).
    virtual QWidget* notepadPage(Navigator& navigator) = 0;
};
