// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "base/secret_text.h"
#include "base/work_mode.h"

// What every device call of a form sends for its work mode: DS and TT the pass phrase, GR the group.
struct ModeArgs {
    int mode = 0;
    SecretText pasPhr;
    QString groupName;
};

ModeArgs mapWorkMode(WorkMode workMode, const SecretText& passPhrase, const QString& group);
