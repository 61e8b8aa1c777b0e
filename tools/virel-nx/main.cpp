// SPDX-License-Identifier: GPL-3.0-or-later
// virel-nx: encrypts and decrypts texts and files with the VIREL device from the command line, with the
// application's own reader client, connection flow, file header and pipeline.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstdio>
#include <map>
#include <variant>

#include "base/app_log.h"
#include "base/appl_settings.h"
#include "command_line.h"
#include "commands.h"
#include "device_choice.h"
#include "duplicate_commands.h"
#include "exit_codes.h"
#include "hostkit/plugin_host.h"
#include "notepad_workbook_commands.h"
#include "reader_connection/reader_connection.h"
#include "result_output.h"
#include "signals.h"
#include "terminal_interaction.h"

namespace {

std::optional<WorkMode> parseMode(const QString& text) {
    if (text == QLatin1String("ds")) return WorkMode::ModeDS;
    if (text == QLatin1String("tt")) return WorkMode::ModeTT;
    if (text == QLatin1String("gr")) return WorkMode::ModeGR;
    return std::nullopt;
}

// -1 for the terminal; none when the option is not a descriptor number.
std::optional<int> parseDescriptor(const ParsedCommandLine& line, Option option) {
    if (!line.isSet(option)) return -1;
    bool ok = false;
    const int fd = line.value(option).toInt(&ok);
    return ok && fd >= 0 ? std::optional<int>(fd) : std::nullopt;
}

// --serial and --target-serial as the device reports them; none when the option's value is no serial number.
std::optional<QString> parseSerial(const ParsedCommandLine& line, Option option) {
    const QString value = line.value(option);
    if (line.isSet(option) && !isSerialNumber(value)) return std::nullopt;
    return value.toUpper();
}

QString pluginFolder(const ParsedCommandLine& line) {
    if (line.isSet(Option::pluginDir)) return line.value(Option::pluginDir);
    const QString fromEnvironment = qEnvironmentVariable("VIREL_PLUGIN_DIR");
    return fromEnvironment.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/plugins")
                                     : fromEnvironment;
}

int print(const Printed& printed) {
    std::fputs(printed.text.toUtf8().constData(), printed.exitCode == exitSuccess ? stdout : stderr);
    return printed.exitCode;
}

// The options' values, checked against each other and the command.
struct CheckedOptions {
    QString serial;
    QString targetSerial;
    WorkMode workMode;
    // Each secret's descriptor; -1: the terminal.
    std::map<Option, int> descriptors;
};

// What is wrong with the options or the files the command names, when anything is.
std::variant<CheckedOptions, QString> checkOptions(const ParsedCommandLine& line, WorkMode defaultMode) {
    const CommandEntry& chosen = *line.command;
    CheckedOptions checked{{}, {}, defaultMode, {}};
    const auto serial = parseSerial(line, Option::serial);
    const auto targetSerial = parseSerial(line, Option::targetSerial);
    if (!serial || !targetSerial)
        return QStringLiteral("--serial и --target-serial: серийный номер из 14 шестнадцатеричных цифр");
    if (!targetSerial->isEmpty() && *targetSerial == *serial)
        return QStringLiteral("копия не может сниматься на то же устройство");
    checked.serial = *serial;
    checked.targetSerial = *targetSerial;
    if (line.isSet(Option::mode)) {
        const auto mode = parseMode(line.value(Option::mode));
        if (!mode) return QStringLiteral("--mode: ds, tt или gr");
        checked.workMode = *mode;
    }
    // Only encryption needs a group: a device, password or notepad command works whatever the default mode is.
    if (checked.workMode == WorkMode::ModeGR && !line.isSet(Option::group) && (chosen.needs & usesMode))
        return QStringLiteral("для режима gr нужна группа: --group NAME");
    for (const Option option : secretOptions) {
        const auto fd = parseDescriptor(line, option);
        if (!fd) return QStringLiteral("--%1: номер дескриптора").arg(optionEntry(option).name);
        // One line read for one secret would leave the next secret's line to be taken for it (a PIN try burnt).
        for (const auto& [other, otherFd] : checked.descriptors)
            if (*fd >= 0 && *fd == otherFd)
                return QStringLiteral("у каждого секрета свой дескриптор: --%1 и --%2")
                    .arg(optionEntry(other).name, optionEntry(option).name);
        checked.descriptors[option] = *fd;
    }
    if (chosen.inputFile >= 0) {
        if (const auto problem = inputFileProblem(line.arguments.at(chosen.inputFile))) return *problem;
    }
    if (chosen.outputFile >= 0 && chosen.outputFile < line.arguments.size()) {
        const QString& output = line.arguments.at(chosen.outputFile);
        if (const auto problem = outputFileProblem(output, line.isSet(Option::force))) return *problem;
        if ((chosen.needs & writesSecretFile) && isTerminalOutput(output))
            return QStringLiteral("%1 — терминал, а результат двоичный и секретный: направьте его в файл или канал")
                .arg(isStandardOutput(output) ? QStringLiteral("стандартный вывод") : output);
    }
    return checked;
}

}  // namespace

int main(int argc, char* argv[]) {
    keepProcessMemoryPrivate();
    installSignalHandlers();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("virel"));
    QCoreApplication::setApplicationName(QStringLiteral("virel_nx"));

    const CommandLineRequest request = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (const auto* printed = std::get_if<Printed>(&request)) return print(*printed);
    const ParsedCommandLine& line = std::get<ParsedCommandLine>(request);
    const CommandEntry& chosen = *line.command;
    const bool usesToken = chosen.needs & needsToken;
    const bool waitsForTokens = chosen.needs & CommandNeeds::waitsForTokens;
    setNotesShown(!line.isSet(Option::quiet));

    QSettings store;
    const ApplSettings settings = getSavedSettings(store);
    const auto checking = checkOptions(line, settings.defWorkMode);
    if (const auto* problem = std::get_if<QString>(&checking))
        return print(usageError(*problem, QString::fromUtf8(chosen.name)));
    const CheckedOptions& options = std::get<CheckedOptions>(checking);
    const std::map<Option, int>& descriptors = options.descriptors;

    std::optional<QList<NotepadTable>> imported;
    if ((chosen.needs & readsInputFirst) && !(imported = readImportedWorkbook(line.arguments.at(chosen.inputFile))))
        return exitFailed;

    // Standard output carries results alone: whatever a library prints goes to standard error.
    const int resultFd = ::dup(STDOUT_FILENO);
    FILE* results = resultFd >= 0 ? ::fdopen(resultFd, "w") : nullptr;
    if (!results || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        printError(QStringLiteral("virel-nx: не удалось подготовить стандартный вывод"));
        return exitFailed;
    }

    // The card plug-in's log: with --verbose (or VIREL_LOG_STDERR=1) on standard error, else nowhere.
    if (line.isSet(Option::verbose)) qputenv("VIREL_LOG_STDERR", "1");
    const AppLog log{QString()};
    hostkit::PluginHost host;
    const QString library = QDir(pluginFolder(line)).filePath(QStringLiteral("libcardbridge.so"));
    if (const auto error = host.loadPlugin(QFile::encodeName(library).toStdString(), "ReaderConnectionPlugin")) {
        printError(QStringLiteral("virel-nx: не удалось загрузить модуль устройства: ") +
                   QString::fromStdString(*error));
        return exitFailed;
    }

    // The device commands' prompt asks for the erase password or the PUK: the current secret.
    const Option pinOption = chosen.needs & promptsCurrentSecret ? Option::currentFd : Option::pinFd;
    SecretSource pinSource(descriptors.at(pinOption), optionName(pinOption));
    SecretSource passPhraseSource(descriptors.at(Option::passPhraseFd), optionName(Option::passPhraseFd));
    SecretSource currentSource(descriptors.at(Option::currentFd), optionName(Option::currentFd));
    SecretSource newSource(descriptors.at(Option::newFd), optionName(Option::newFd));
    SecretSource pukSource(descriptors.at(Option::pukFd), optionName(Option::pukFd));
    SecretSource targetPukSource(descriptors.at(Option::targetPukFd), optionName(Option::targetPukFd));
    SecretSource targetPinSource(descriptors.at(Option::targetPinFd), optionName(Option::targetPinFd));
    SecretSource notePasswordSource(descriptors.at(Option::notePasswordFd), optionName(Option::notePasswordFd));
    TerminalInteraction ui(line.isSet(Option::yes), pinSource);
    ui.setSecretSource(PasMode::ModePasNote, notePasswordSource);
    ui.setSecretSource(PasMode::ModeClear, currentSource);
    // No window to keep alive, and a failed connect either ends the command or asks a person: nothing to wait for.
    ReaderConnection reader(host.messenger(), [](int) {});
    // The first device connected stays the command's to its end (a token attached only when asked for too), and one
    // it writes to is named before anything is sent to it.
    reader.setDeviceChangedHandler([&reader, writes = (chosen.needs & writesToken) != 0] {
        if (reader.current_card_sn.isEmpty()) return;
        reader.keepToDevice(reader.current_card_sn);
        if (writes)
            printNote(QStringLiteral("Устройство ВИРЕЛ %1: команда изменяет его данные").arg(reader.current_card_sn));
    });
    // Chosen and connected before any secret is asked; the command's own steps find it connected. Duplicate and
    // backup steps take their devices one a step, as they ask; a device named for them must be attached now.
    if (usesToken) {
        const bool personAsked = !line.isSet(Option::yes) && hasTerminal();
        if (const auto refused = connectChosenDevice(reader, ui, options.serial, personAsked)) return *refused;
    } else if (waitsForTokens && !options.serial.isEmpty()) {
        if (const auto refused = namedDeviceAttached(reader, options.serial)) return *refused;
    }
    QList<GroupRecord> groupList;
    CardContext card{ui, ui, reader, groupList};
    CommandContext command{card,
                           settings,
                           options.workMode,
                           line.value(Option::group),
                           passPhraseSource,
                           results,
                           line.isSet(Option::force)};
    DublCommandContext dubl{ui,        host.messenger(), line.isSet(Option::yes), pinSource,
                            pukSource, targetPinSource,  targetPukSource,         passPhraseSource,
                            results,   options.serial,   options.targetSerial};

    CommandRun run{line, card, command, dubl, currentSource, newSource, results, std::move(imported)};
    int result = chosen.run(run);
    std::fflush(results);
    if (secretRefused()) return exitUsage;
    if (result == exitSuccess && ui.errorShown()) result = exitFailed;
    // A failure tells its kind: the token missing or busy, a secret refused.
    if (result == exitFailed) {
        if (cancelRequested()) return exitInterrupted;
        if (ui.secretBlocked()) return exitSecretRefused;
        const ExitCode kind =
            exitCodeForResult(waitsForTokens ? dubl.lastReportedFailure : reader.lastReportedFailure());
        return kind == exitSuccess ? exitFailed : kind;
    }
    return result;
}
