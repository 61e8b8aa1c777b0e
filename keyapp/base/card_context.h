// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include "pause.h"

class DeviceChanges;
class Interaction;
class PendingWork;
class PlatformServices;
class ReaderConnection;

// One group of the connected device as the group list cache holds it.
struct GroupRecord {
    QString groupName;
    bool isAdmin = false;
};

// What every device flow works with: the user, the platform, the one reader client and the application-wide group
// list cache, where the screens hear that the token in use changed (null where nothing shows a token), and where work
// that closing the pages would lose is registered (null where there are no pages).
struct CardContext {
    Interaction& ui;
    PlatformServices& platform;
    ReaderConnection& reader;
    QList<GroupRecord>& groupList;
    Pause pause = waitKeepingUiAlive;
    DeviceChanges* deviceChanges = nullptr;
    PendingWork* pendingWork = nullptr;
};
