// SPDX-License-Identifier: GPL-3.0-or-later
#include "mode_args.h"

// ModeDS and ModeTT carry only the pass phrase and ModeGR only the group; ModeUnknown gives the
// default ModeArgs, with mode 0 and both parts empty.
ModeArgs mapWorkMode(WorkMode workMode, const SecretText& passPhrase, const QString& group) {
    switch (workMode) {
        case WorkMode::ModeDS:
        case WorkMode::ModeTT:
            return {static_cast<int>(workMode), passPhrase, {}};
        case WorkMode::ModeGR:
            return {static_cast<int>(workMode), {}, group};
        case WorkMode::ModeUnknown:
            break;
    }
    return {};
}
