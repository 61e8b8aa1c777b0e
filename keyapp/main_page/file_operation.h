// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

#include "base/card_context.h"
#include "base/work_mode.h"
#include "file_pipeline.h"
#include "mode_args.h"

// One file to encrypt or decrypt into workingPath.
struct FileJob {
    EncOperation operation = EncOperation::OpUnknown;
    QString srcFilePath;
    int64_t srcSize = 0;
    QString workingPath;
    ModeArgs args;
    bool fast = false;
};

// The device part of the file branch: connection and PIN, the duration question for a normal encryption, the
// pipeline behind the progress dialog with percentage, time left and "Прервать", disconnect. True when the output is
// complete in workingPath. Otherwise everything was reported to the user, the device is disconnected and no
// partial output is left behind.
bool runFileJob(CardContext& context, const FileJob& job, FilePipeline& pipeline);
