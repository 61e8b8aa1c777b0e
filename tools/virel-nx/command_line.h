// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <span>
#include <variant>

#include "base/card_context.h"
#include "notepad/notepad.h"

struct CommandContext;
struct DublCommandContext;
class SecretSource;

enum class Option {
    help,
    version,
    serial,
    targetSerial,
    mode,
    group,
    yes,
    force,
    fast,
    reveal,
    json,
    quiet,
    verbose,
    pluginDir,
    // The secrets: each read as one line from the descriptor given, never taken from the command line.
    pinFd,
    passPhraseFd,
    currentFd,
    newFd,
    pukFd,
    targetPukFd,
    targetPinFd,
    notePasswordFd,
};

inline constexpr Option secretOptions[] = {Option::pinFd,       Option::passPhraseFd,  Option::currentFd,
                                           Option::newFd,       Option::pukFd,         Option::targetPukFd,
                                           Option::targetPinFd, Option::notePasswordFd};

struct OptionEntry {
    Option id;
    const char* name;
    // The value's placeholder; null for a flag.
    const char* value;
    const char* help;
    // Taken by every command (a script's wrapper may pass it to all); the others only by the commands that list them.
    bool common;
};

// What a command needs before its handler runs.
enum CommandNeeds : unsigned {
    needsNothing = 0,
    // One token chosen (--serial, or the only one attached) and attached now.
    needsToken = 1u << 0,
    // Its prompts for the PUK or the erase password read the current secret's descriptor (--current-fd).
    promptsCurrentSecret = 1u << 1,
    // It changes what the token holds: the token is named first.
    writesToken = 1u << 2,
    // It encrypts or decrypts: the gr mode needs a group.
    usesMode = 1u << 3,
    // Duplicate and backup steps wait for their tokens one a step; --serial names the token they take.
    waitsForTokens = 1u << 4,
    // Its input (a workbook to import) is read and checked whole before any token is looked at or a secret asked.
    readsInputFirst = 1u << 5,
    // Its OUTPUT holds secrets: created for its owner alone, and never written to a terminal.
    writesSecretFile = 1u << 6,
};

struct CommandRun;

struct CommandEntry {
    // One or two words: "encrypt-file", "groups create".
    const char* name;
    // The arguments as the usage line shows them, and how many it takes.
    const char* arguments;
    int minArguments;
    int maxArguments;
    // The arguments that name a file it reads (it must exist) and one it writes (an existing one is kept unless
    // --force); -1 for none.
    int inputFile;
    int outputFile;
    // Its own options and the secrets it reads, for its help; the common options are taken as well.
    std::span<const Option> options;
    unsigned needs;
    const char* help;
    int (*run)(CommandRun& run);
};

struct ParsedCommandLine {
    const CommandEntry* command = nullptr;
    QStringList arguments;
    std::map<Option, QString> values;

    bool isSet(Option option) const { return values.count(option) != 0; }
    QString value(Option option) const;
};

// What the command line asked for: a command to run, or text to print (help, version) and the exit code.
struct Printed {
    QString text;
    int exitCode;
};
using CommandLineRequest = std::variant<ParsedCommandLine, Printed>;

// Parses the arguments (without the program's name) against the command table. Usage errors come back as one line
// and the way to the command's help, exit code 2.
CommandLineRequest parseCommandLine(const QStringList& arguments);

// The tables, in the order --help shows them.
std::span<const CommandEntry> commandEntries();
std::span<const OptionEntry> optionEntries();

const OptionEntry& optionEntry(Option option);
// "--pin-fd".
QString optionName(Option option);

// A usage error: the problem in one line, and the way to the help of the command (or family) named; exit code 2.
Printed usageError(const QString& problem, const QString& helpFor);

// What each command works with, made once the command line is checked.
struct CommandRun {
    const ParsedCommandLine& line;
    CardContext& card;
    CommandContext& command;
    DublCommandContext& dubl;
    SecretSource& currentSource;
    SecretSource& newSource;
    FILE* results;
    // notepad import's workbook, read before any token is looked at.
    std::optional<QList<NotepadTable>> imported;
};
