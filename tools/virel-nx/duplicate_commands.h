// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>

#include "secret_source.h"

class TerminalInteraction;

namespace hostkit {
class BinaryMessenger;
}

// What the duplicate and backup commands work with: the dialogs, where each flow makes its reader client, and
// where every secret comes from.
struct DublCommandContext {
    TerminalInteraction& ui;
    hostkit::BinaryMessenger* messenger;
    bool answerYes;
    SecretSource& pin;
    SecretSource& puk;
    SecretSource& targetPin;
    SecretSource& targetPuk;
    SecretSource& passPhrase;
    // The request goes here; standard output belongs to the plug-in's log.
    FILE* results;
    // The devices named on the command line (--serial, --target-serial); empty: each step's only device.
    QString serial;
    QString targetSerial;
    // What ended the last flow, as the reader client's result code; the kind of failure the command exits with.
    int64_t lastReportedFailure = 0;
};

// `duplicate`: the main device's PUK and PIN, the duplicate's PUK and PIN, then the direct duplicate.
int duplicateDevice(DublCommandContext& command);
// `backup request` on the reserve device: the request, one line on results.
int backupRequest(DublCommandContext& command);
// `backup save REQUEST FILE` on the main device: the backup into FILE, or the stream FILE names (- for results). An
// existing FILE is replaced only with force.
int backupSave(DublCommandContext& command, const QString& request, const QString& file, bool force);
// `backup restore FILE` on the reserve device.
int backupRestore(DublCommandContext& command, const QString& file);
