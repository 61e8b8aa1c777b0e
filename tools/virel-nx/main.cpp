// virel-nx: encrypts and decrypts texts and files with the VIREL device from the command line, with the
// application's own reader client, connection flow, file header and pipeline.
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstdio>
#include <iterator>
#include <memory>

#include "base/app_log.h"
#include "base/appl_settings.h"
#include "base/secret_text.h"
#include "commands.h"
#include "device_choice.h"
#include "device_commands.h"
#include "duplicate_commands.h"
#include "group_commands.h"
#include "hostkit/plugin_host.h"
#include "notepad_commands.h"
#include "notepad_workbook_commands.h"
#include "reader_connection/reader_connection.h"
#include "signals.h"
#include "terminal_interaction.h"

namespace {

constexpr char usage[] =
    "usage: virel-nx [options] COMMAND [ARGUMENTS]\n"
    "Commands:\n"
    "  list [--json]                  the attached devices, one a line: SERIAL<TAB>VERSION<TAB>READER; --json\n"
    "                                 prints one line [{\"reader\":…,\"serial\":…,\"version\":N},…] ([] when none)\n"
    "  encrypt-text                   encrypt the text on standard input; the hexadecimal result on standard output\n"
    "  decrypt-text                   decrypt the hexadecimal text on standard input\n"
    "  encrypt-file [--fast] INPUT [OUTPUT]\n"
    "  decrypt-file INPUT [OUTPUT]    OUTPUT defaults to the name the application proposes, beside INPUT\n"
    "  groups [list]                  the device's groups in its order, one a line: admin<TAB>NAME for the groups\n"
    "                                 this device administers, member<TAB>NAME for the others\n"
    "  groups create NAME             create a group administered by this device (asks for its pass phrase)\n"
    "  groups rename NAME NEW         rename a group\n"
    "  groups delete NAME             delete a group (asks first)\n"
    "  groups pass-phrase NAME        change a group's pass phrase (asks for the new one)\n"
    "  groups request                 joining: make a request (asks for the group's pass phrase); prints it\n"
    "  groups invite NAME REQUEST     administrator: turn a request into an invitation to NAME; prints it\n"
    "  groups accept NAME INVITATION  joining: accept an invitation, keeping the group as NAME (asks for the\n"
    "                                 pass phrase given with the request)\n"
    "  password change-pin|unblock-pin|change-puk|change-erase|change-note|unblock-note\n"
    "                                 change a secret, or unblock the PIN or the notepad password with the PUK\n"
    "  device                         the device's serial number, version, chip, notepad and tries left; asks\n"
    "                                 for no secret\n"
    "  device wipe                    delete every key, group and the notepad (asks for the erase password)\n"
    "  device new-ds-key              make a new DS key (asks for the PUK)\n"
    "  duplicate                      copy the main device onto a second one, which is wiped first (asks for the\n"
    "                                 PUK and PIN of both)\n"
    "  backup request                 on the reserve device: the request for a backup, on standard output\n"
    "  backup save REQUEST FILE       on the main device: the backup for that request, saved as FILE\n"
    "  backup restore FILE            on the reserve device: write the backup FILE into it (it is wiped first)\n"
    "                                 Each step asks to attach only the device it works on: on a terminal press\n"
    "                                 Enter once it is; without one (or with --yes) it waits up to 2 minutes for\n"
    "                                 exactly one device (for a target: not the source). A step whose device is\n"
    "                                 named (--serial, --target-serial) takes it whatever else is attached\n"
    "  notepad show [--reveal] [--json]\n"
    "                                 the notepad's tables and records; secret values as *** unless --reveal;\n"
    "                                 --json prints one line {\"tables\":[{\"name\":…,\"records\":[[{\"name\":…,\n"
    "                                 \"value\":…,\"type\":\"text\"|\"url\"|\"secret\"},…],…]},…]}\n"
    "  notepad clear                  delete the whole notepad (asks for the erase password)\n"
    "  notepad export [--force] FILE  write the device's notepad to FILE as a workbook (.xlsx); an existing FILE\n"
    "                                 is replaced only with --force or a yes\n"
    "  notepad import FILE            replace the notepad's tables with those of the workbook FILE and save it\n"
    "                                 to the device, after a yes\n"
    "Options:\n"
    "  --serial SN                    the device to work with, by its serial number (as list shows it); needed\n"
    "                                 when several are attached. duplicate: the main device; backup: the step's\n"
    "                                 device\n"
    "  --target-serial SN             duplicate: the device to copy onto\n"
    "  --mode ds|tt|gr                work mode (default: the application's setting)\n"
    "  --group NAME                   the group of the gr mode\n"
    "  --yes                          answer the confirming button of every question\n"
    "  --force                        replace an existing OUTPUT (never the INPUT itself) or notepad export's FILE\n"
    "  --pin-fd N, --pass-phrase-fd N read the PIN or the pass phrase as one line from descriptor N\n"
    "                                 (otherwise from the terminal, without echo)\n"
    "  --note-password-fd N           the notepad password, where the device's notepad asks for it\n"
    "  --current-fd N, --new-fd N     password, device and notepad clear commands: the current secret (or the\n"
    "                                 PUK, the erase password) and the new one as one line each from\n"
    "                                 descriptor N (otherwise the terminal)\n"
    "  --puk-fd N, --target-puk-fd N, --target-pin-fd N\n"
    "                                 duplicate and backup: the PUK, and the duplicate's PUK and PIN, as one line\n"
    "                                 from descriptor N (otherwise the terminal); the backup pass phrase (at most\n"
    "                                 30 characters) comes from --pass-phrase-fd\n"
    "  --plugin-dir DIR               folder of libcardbridge.so (default: $VIREL_PLUGIN_DIR, else beside virel-nx)\n"
    "Every command but list works with one device. With several attached it refuses without --serial (duplicate\n"
    "and backup steps wait instead); a command that writes to a device names its serial number first.\n"
    "Nothing is kept between runs: each run asks for (or reads) the secrets it needs and wipes them before it ends.\n"
    "Exit codes: 0 success, 1 the operation failed, 2 usage error (also: several devices and no --serial).\n";

int usageError(const QString& problem) {
    std::fprintf(stderr, "virel-nx: %s\n%s", problem.toUtf8().constData(), usage);
    return exitUsage;
}

struct SecretCommand {
    const char* name;
    PasChangeMode mode;
};

constexpr SecretCommand secretCommands[] = {
    {"change-pin", PasChangeMode::changePIN},      {"unblock-pin", PasChangeMode::unblockPIN},
    {"change-puk", PasChangeMode::changePUK},      {"change-erase", PasChangeMode::changeClear},
    {"change-note", PasChangeMode::changePasNote}, {"unblock-note", PasChangeMode::unblockPasNote},
};

std::optional<PasChangeMode> parseSecretCommand(const QString& name) {
    for (const SecretCommand& command : secretCommands) {
        if (name == QLatin1String(command.name)) return command.mode;
    }
    return std::nullopt;
}

std::optional<WorkMode> parseMode(const QString& text) {
    if (text == QLatin1String("ds")) return WorkMode::ModeDS;
    if (text == QLatin1String("tt")) return WorkMode::ModeTT;
    if (text == QLatin1String("gr")) return WorkMode::ModeGR;
    return std::nullopt;
}

// -1 for the terminal; none when the option is not a descriptor number.
std::optional<int> parseDescriptor(const QCommandLineParser& parser, const QCommandLineOption& option) {
    if (!parser.isSet(option)) return -1;
    bool ok = false;
    const int fd = parser.value(option).toInt(&ok);
    return ok && fd >= 0 ? std::optional<int>(fd) : std::nullopt;
}

// The commands that change what a device holds; an empty action: each of the command's.
struct WritingCommand {
    const char* command;
    const char* action;
};

constexpr WritingCommand writingCommands[] = {
    {"password", ""},     {"device", "wipe"},    {"device", "new-ds-key"},  {"groups", "create"},
    {"groups", "rename"}, {"groups", "delete"},  {"groups", "pass-phrase"}, {"groups", "accept"},
    {"notepad", "clear"}, {"notepad", "import"},
};

bool writesToDevice(const QString& command, const QStringList& arguments) {
    for (const WritingCommand& writing : writingCommands) {
        if (command == QLatin1String(writing.command) &&
            (writing.action[0] == '\0' || arguments.value(0) == QLatin1String(writing.action)))
            return true;
    }
    return false;
}

// --serial and --target-serial as the device reports them; none when the option's value is no serial number.
std::optional<QString> parseSerial(const QCommandLineParser& parser, const QCommandLineOption& option) {
    const QString value = parser.value(option);
    if (parser.isSet(option) && !isSerialNumber(value)) return std::nullopt;
    return value.toUpper();
}

QString pluginFolder(const QCommandLineParser& parser, const QCommandLineOption& option) {
    if (parser.isSet(option)) return parser.value(option);
    const QString fromEnvironment = qEnvironmentVariable("VIREL_PLUGIN_DIR");
    return fromEnvironment.isEmpty() ? QCoreApplication::applicationDirPath() : fromEnvironment;
}

}  // namespace

int main(int argc, char* argv[]) {
    keepProcessMemoryPrivate();
    installSignalHandlers();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("virel"));
    QCoreApplication::setApplicationName(QStringLiteral("virel_nx"));

    QCommandLineParser parser;
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("help"));
    const QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("mode"), QStringLiteral("mode"));
    const QCommandLineOption groupOption(QStringLiteral("group"), QStringLiteral("group"), QStringLiteral("name"));
    const QCommandLineOption yesOption(QStringLiteral("yes"), QStringLiteral("yes"));
    const QCommandLineOption fastOption(QStringLiteral("fast"), QStringLiteral("fast"));
    const QCommandLineOption forceOption(QStringLiteral("force"), QStringLiteral("force"));
    const QCommandLineOption pinFdOption(QStringLiteral("pin-fd"), QStringLiteral("pin"), QStringLiteral("fd"));
    const QCommandLineOption passFdOption(QStringLiteral("pass-phrase-fd"), QStringLiteral("pass"),
                                          QStringLiteral("fd"));
    const QCommandLineOption currentFdOption(QStringLiteral("current-fd"), QStringLiteral("current"),
                                             QStringLiteral("fd"));
    const QCommandLineOption newFdOption(QStringLiteral("new-fd"), QStringLiteral("new"), QStringLiteral("fd"));
    const QCommandLineOption pukFdOption(QStringLiteral("puk-fd"), QStringLiteral("puk"), QStringLiteral("fd"));
    const QCommandLineOption targetPukFdOption(QStringLiteral("target-puk-fd"), QStringLiteral("puk"),
                                               QStringLiteral("fd"));
    const QCommandLineOption targetPinFdOption(QStringLiteral("target-pin-fd"), QStringLiteral("pin"),
                                               QStringLiteral("fd"));
    const QCommandLineOption noteFdOption(QStringLiteral("note-password-fd"), QStringLiteral("note"),
                                          QStringLiteral("fd"));
    const QCommandLineOption pluginOption(QStringLiteral("plugin-dir"), QStringLiteral("dir"), QStringLiteral("dir"));
    const QCommandLineOption revealOption(QStringLiteral("reveal"), QStringLiteral("reveal"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("json"));
    const QCommandLineOption serialOption(QStringLiteral("serial"), QStringLiteral("serial"), QStringLiteral("sn"));
    const QCommandLineOption targetSerialOption(QStringLiteral("target-serial"), QStringLiteral("serial"),
                                                QStringLiteral("sn"));
    parser.addOptions({helpOption, modeOption, groupOption, yesOption, fastOption, forceOption, pinFdOption,
                       passFdOption, currentFdOption, newFdOption, pukFdOption, targetPukFdOption, targetPinFdOption,
                       noteFdOption, pluginOption, revealOption, jsonOption, serialOption, targetSerialOption});
    if (!parser.parse(QCoreApplication::arguments())) return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(usage, stdout);
        return exitSuccess;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return usageError(QStringLiteral("no command"));
    const QString commandName = positional.first();
    const QStringList files = positional.mid(1);
    const bool fileCommand =
        commandName == QLatin1String("encrypt-file") || commandName == QLatin1String("decrypt-file");
    const bool textCommand =
        commandName == QLatin1String("encrypt-text") || commandName == QLatin1String("decrypt-text");
    const bool passwordCommand = commandName == QLatin1String("password");
    const bool deviceCommand = commandName == QLatin1String("device");
    const bool groupCommand = commandName == QLatin1String("groups");
    const bool duplicateCommand = commandName == QLatin1String("duplicate");
    const bool backupCommand = commandName == QLatin1String("backup");
    const bool notepadCommand = commandName == QLatin1String("notepad");
    const bool listCommand = commandName == QLatin1String("list");
    if (!fileCommand && !textCommand && !passwordCommand && !deviceCommand && !groupCommand && !duplicateCommand &&
        !backupCommand && !notepadCommand && !listCommand)
        return usageError(QStringLiteral("unknown command ") + commandName);
    std::optional<PasChangeMode> secretMode;
    if (passwordCommand) {
        if (files.size() != 1 || !(secretMode = parseSecretCommand(files.first())))
            return usageError(
                QStringLiteral("password takes one of change-pin, unblock-pin, change-puk, change-erase, "
                               "change-note, unblock-note"));
    } else if (deviceCommand) {
        if (files.size() > 1 || (files.size() == 1 && files.first() != QLatin1String("wipe") &&
                                 files.first() != QLatin1String("new-ds-key")))
            return usageError(QStringLiteral("device takes nothing, wipe or new-ds-key"));
    } else if (groupCommand) {
        if (const auto problem = groupUsageProblem(files)) return usageError(*problem);
    } else if (backupCommand) {
        const QString step = files.value(0);
        if (!((step == QLatin1String("request") && files.size() == 1) ||
              (step == QLatin1String("save") && files.size() == 3) ||
              (step == QLatin1String("restore") && files.size() == 2)))
            return usageError(QStringLiteral("backup takes request, save REQUEST FILE or restore FILE"));
    } else if (notepadCommand) {
        const QString action = files.value(0);
        const bool withFile = action == QLatin1String("export") || action == QLatin1String("import");
        const bool alone = action == QLatin1String("show") || action == QLatin1String("clear");
        if (!(withFile && files.size() == 2) && !(alone && files.size() == 1))
            return usageError(QStringLiteral("notepad takes show, clear, export FILE or import FILE"));
    } else if (fileCommand ? (files.isEmpty() || files.size() > 2) : !files.isEmpty()) {
        return usageError(QStringLiteral("wrong arguments for ") + commandName);
    }
    if (parser.isSet(fastOption) && commandName != QLatin1String("encrypt-file"))
        return usageError(QStringLiteral("--fast is for encrypt-file only"));
    const bool showingNotepad = notepadCommand && files.first() == QLatin1String("show");
    if (parser.isSet(revealOption) && !showingNotepad)
        return usageError(QStringLiteral("--reveal is for notepad show only"));
    if (parser.isSet(jsonOption) && !showingNotepad && !listCommand)
        return usageError(QStringLiteral("--json is for notepad show and list only"));
    const auto serial = parseSerial(parser, serialOption);
    const auto targetSerial = parseSerial(parser, targetSerialOption);
    if (!serial || !targetSerial)
        return usageError(QStringLiteral("--serial and --target-serial take a serial number: 14 hexadecimal digits"));
    if (listCommand && parser.isSet(serialOption)) return usageError(QStringLiteral("list takes no --serial"));
    if (parser.isSet(targetSerialOption) && !duplicateCommand)
        return usageError(QStringLiteral("--target-serial is for duplicate only"));
    if (!targetSerial->isEmpty() && *targetSerial == *serial)
        return usageError(QStringLiteral("the duplicate's target cannot be its source"));
    if (parser.isSet(forceOption) && !fileCommand && !(notepadCommand && files.first() == QLatin1String("export")))
        return usageError(QStringLiteral("--force is for encrypt-file, decrypt-file and notepad export"));

    // A workbook to import is checked whole before any token is looked at or a secret asked.
    std::optional<QList<NotepadTable>> imported;
    if (notepadCommand && files.first() == QLatin1String("import") && !(imported = readImportedWorkbook(files.at(1))))
        return exitFailed;

    QSettings store;
    const ApplSettings settings = getSavedSettings(store);
    WorkMode workMode = settings.defWorkMode;
    if (parser.isSet(modeOption)) {
        const auto mode = parseMode(parser.value(modeOption));
        if (!mode) return usageError(QStringLiteral("--mode takes ds, tt or gr"));
        workMode = *mode;
    }
    // Only encryption needs a group: a device, password or notepad command works whatever the default mode is.
    if (workMode == WorkMode::ModeGR && !parser.isSet(groupOption) && (fileCommand || textCommand))
        return usageError(QStringLiteral("Ошибка: не выбрана группа для операции"));
    const auto pinFd = parseDescriptor(parser, pinFdOption);
    const auto passFd = parseDescriptor(parser, passFdOption);
    const auto currentFd = parseDescriptor(parser, currentFdOption);
    const auto newFd = parseDescriptor(parser, newFdOption);
    const auto pukFd = parseDescriptor(parser, pukFdOption);
    const auto targetPukFd = parseDescriptor(parser, targetPukFdOption);
    const auto targetPinFd = parseDescriptor(parser, targetPinFdOption);
    const auto noteFd = parseDescriptor(parser, noteFdOption);
    if (!pinFd || !passFd || !currentFd || !newFd || !pukFd || !targetPukFd || !targetPinFd || !noteFd)
        return usageError(QStringLiteral("a descriptor option takes a number"));
    // One line read for one secret would leave the next secret's line to be taken for it (a PIN try burnt).
    const int descriptors[] = {*pinFd, *passFd, *currentFd, *newFd, *pukFd, *targetPukFd, *targetPinFd, *noteFd};
    for (size_t i = 0; i < std::size(descriptors); ++i)
        for (size_t j = i + 1; j < std::size(descriptors); ++j)
            if (descriptors[i] >= 0 && descriptors[i] == descriptors[j])
                return usageError(QStringLiteral("each secret needs a descriptor of its own"));

    // Standard output carries results alone: whatever a library prints goes to standard error.
    const int resultFd = ::dup(STDOUT_FILENO);
    FILE* results = resultFd >= 0 ? ::fdopen(resultFd, "w") : nullptr;
    if (!results || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        printError(QStringLiteral("virel-nx: cannot set up standard output"));
        return exitFailed;
    }

    // The card plug-in's log: on standard error with VIREL_LOG_STDERR=1, else nowhere.
    const AppLog log{QString()};
    hostkit::PluginHost host;
    const QString library = QDir(pluginFolder(parser, pluginOption)).filePath(QStringLiteral("libcardbridge.so"));
    if (const auto error = host.loadPlugin(QFile::encodeName(library).toStdString(), "ReaderConnectionPlugin")) {
        printError(QStringLiteral("virel-nx: cannot load the card plug-in: ") + QString::fromStdString(*error));
        return exitFailed;
    }

    // The device commands' prompt asks for the erase password or the PUK: the current secret.
    SecretSource pinSource(deviceCommand ? *currentFd : *pinFd,
                           deviceCommand ? QStringLiteral("--current-fd") : QStringLiteral("--pin-fd"));
    SecretSource passPhraseSource(*passFd, QStringLiteral("--pass-phrase-fd"));
    SecretSource currentSource(*currentFd, QStringLiteral("--current-fd"));
    SecretSource newSource(*newFd, QStringLiteral("--new-fd"));
    SecretSource pukSource(*pukFd, QStringLiteral("--puk-fd"));
    SecretSource targetPukSource(*targetPukFd, QStringLiteral("--target-puk-fd"));
    SecretSource targetPinSource(*targetPinFd, QStringLiteral("--target-pin-fd"));
    SecretSource notePasswordSource(*noteFd, QStringLiteral("--note-password-fd"));
    TerminalInteraction ui(parser.isSet(yesOption), pinSource);
    ui.setSecretSource(PasMode::ModePasNote, notePasswordSource);
    ui.setSecretSource(PasMode::ModeClear, currentSource);
    ReaderConnection reader(host.messenger());
    // Chosen before any secret is asked. Duplicate and backup steps take their devices one a step, as they ask;
    // a device named for them must be attached now.
    if (!listCommand && ((!duplicateCommand && !backupCommand) || !serial->isEmpty())) {
        if (const auto refused = keepToChosenDevice(reader, *serial)) return *refused;
    }
    // The first device connected stays the command's to its end (a token attached only when asked for too), and one
    // it writes to is named before anything is sent to it.
    reader.setDeviceChangedHandler([&reader, writes = writesToDevice(commandName, files)] {
        if (reader.current_card_sn.isEmpty()) return;
        reader.keepToDevice(reader.current_card_sn);
        if (writes)
            printError(QStringLiteral("Устройство ВИРЕЛ %1: команда изменяет его данные").arg(reader.current_card_sn));
    });
    QList<GroupRecord> groupList;
    CardContext card{ui, ui, reader, groupList};
    CommandContext command{
        card, settings, workMode, parser.value(groupOption), passPhraseSource, results, parser.isSet(forceOption)};
    DublCommandContext dubl{ui,
                            host.messenger(),
                            parser.isSet(yesOption),
                            pinSource,
                            pukSource,
                            targetPinSource,
                            targetPukSource,
                            passPhraseSource,
                            results,
                            *serial,
                            *targetSerial};

    const auto output = files.size() > 1 ? std::optional<QString>(files.at(1)) : std::nullopt;
    // Duplicate and backup wait for the token they ask for; every other command needs it attached now.
    if (!listCommand && !duplicateCommand && !backupCommand && (parser.isSet(yesOption) || !hasTerminal()) &&
        !deviceReachable(reader, ui))
        return exitFailed;
    int result = exitSuccess;
    if (listCommand)
        result = listDevices(reader, results, parser.isSet(jsonOption));
    else if (commandName == QLatin1String("encrypt-text"))
        result = encryptText(command);
    else if (commandName == QLatin1String("decrypt-text"))
        result = decryptText(command);
    else if (commandName == QLatin1String("encrypt-file"))
        result = encryptFile(command, files.first(), output, parser.isSet(fastOption));
    else if (commandName == QLatin1String("decrypt-file"))
        result = decryptFile(command, files.first(), output);
    else if (passwordCommand)
        result = changeSecret(card, *secretMode, currentSource, newSource);
    else if (duplicateCommand)
        result = duplicateDevice(dubl);
    else if (backupCommand)
        result = files.first() == QLatin1String("request") ? backupRequest(dubl)
                 : files.first() == QLatin1String("save")  ? backupSave(dubl, files.at(1), files.at(2))
                                                           : backupRestore(dubl, files.at(1));
    else if (notepadCommand)
        result = showingNotepad ? showNotepad(card, results, parser.isSet(revealOption), parser.isSet(jsonOption))
                 : files.first() == QLatin1String("clear") ? clearNotepad(card)
                 : files.first() == QLatin1String("export")
                     ? exportNotepad(card, files.at(1), parser.isSet(forceOption))
                     : importNotepad(card, std::move(*imported));
    else if (deviceCommand)
        result = files.isEmpty()                          ? showDevice(card, results)
                 : files.first() == QLatin1String("wipe") ? wipe(card)
                                                          : newDsKey(card);
    else
        result = runGroupCommand(command, files);
    std::fflush(results);
    if (secretRefused()) return exitUsage;
    return result == exitSuccess && ui.errorShown() ? exitFailed : result;
}
