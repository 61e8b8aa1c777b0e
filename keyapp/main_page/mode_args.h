#pragma once

#include <QString>

#include "base/work_mode.h"

// What every device call of a form sends for its work mode: DS and TT the pass phrase, GR the group.
struct ModeArgs {
    int mode = 0;
    QString pasPhr;
    QString groupName;
};

ModeArgs mapWorkMode(WorkMode workMode, const QString& passPhrase, const QString& group);
