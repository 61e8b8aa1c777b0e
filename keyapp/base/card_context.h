#pragma once

#include <QList>
#include <QString>

#include "pause.h"

class Interaction;
class PlatformServices;
class ReaderConnection;

// One group of the connected device as the group list cache holds it.
struct GroupRecord {
    QString groupName;
    bool isAdmin = false;
};

// What every device flow works with: the user, the platform, the one reader client and the application-wide group
// list cache.
struct CardContext {
    Interaction& ui;
    PlatformServices& platform;
    ReaderConnection& reader;
    QList<GroupRecord>& groupList;
    Pause pause = waitKeepingUiAlive;
};
