// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <algorithm>
#include <iterator>

#include "commands.h"
#include "completion.h"
#include "device_choice.h"
#include "device_commands.h"
#include "duplicate_commands.h"
#include "exit_codes.h"
#include "group_commands.h"
#include "notepad_commands.h"
#include "notepad_workbook_commands.h"

namespace {

// clang-format off
constexpr OptionEntry optionTable[] = {
    {Option::help, "help", nullptr, "эта справка (-h)", true},
    {Option::version, "version", nullptr, "версия virel-nx", true},
    {Option::serial, "serial", "SN",
     "устройство по серийному номеру (как его показывает list); нужен, когда подключено несколько. duplicate: "
     "основное устройство; backup: устройство шага", true},
    {Option::targetSerial, "target-serial", "SN", "устройство, на которое снимается копия", false},
    {Option::mode, "mode", "ds|tt|gr", "режим работы (по умолчанию: из настроек приложения)", true},
    {Option::group, "group", "NAME", "группа режима gr", true},
    {Option::yes, "yes", nullptr, "ответить на каждый вопрос подтверждающей кнопкой", true},
    {Option::force, "force", nullptr,
     "заменить существующий выходной файл (входной файл — никогда); ссылка записывается насквозь: результат заменяет "
     "файл, на который она указывает, ссылка остаётся", false},
    {Option::fast, "fast", nullptr, "быстрый режим шифрования файла", false},
    {Option::reveal, "reveal", nullptr, "показать значения скрытых полей", false},
    {Option::json, "json", nullptr, "одна строка JSON вместо текста", false},
    {Option::quiet, "quiet", nullptr, "на stderr только ошибки", true},
    {Option::verbose, "verbose", nullptr, "журнал модуля устройства на stderr, запись в строке", true},
    {Option::pluginDir, "plugin-dir", "DIR",
     "папка libcardbridge.so (по умолчанию: $VIREL_PLUGIN_DIR, иначе plugins/ рядом с virel-nx)", true},
    {Option::pinFd, "pin-fd", "N", "ПИН: строка из дескриптора N", true},
    {Option::passPhraseFd, "pass-phrase-fd", "N", "парольная фраза: строка из дескриптора N", true},
    {Option::currentFd, "current-fd", "N", "текущий секрет (или PUK, пароль очистки): строка из дескриптора N", true},
    {Option::newFd, "new-fd", "N", "новый секрет: строка из дескриптора N", true},
    {Option::pukFd, "puk-fd", "N", "PUK: строка из дескриптора N", true},
    {Option::targetPukFd, "target-puk-fd", "N", "PUK копии: строка из дескриптора N", true},
    {Option::targetPinFd, "target-pin-fd", "N", "ПИН копии: строка из дескриптора N", true},
    {Option::notePasswordFd, "note-password-fd", "N", "пароль Блокнота: строка из дескриптора N", true},
};
// clang-format on

using O = Option;
// Each command's own option list. takes() accepts any option whose row is marked common for every
// command, so a common option such as --pin-fd appears in these lists only so that commandHelp
// prints it under that command; a non-common one like --json is accepted only where it is listed.
constexpr Option listOptions[] = {O::json};
constexpr Option textOptions[] = {O::pinFd, O::passPhraseFd};
constexpr Option encryptFileOptions[] = {O::fast, O::force, O::pinFd, O::passPhraseFd};
constexpr Option decryptFileOptions[] = {O::force, O::pinFd, O::passPhraseFd};
constexpr Option groupListOptions[] = {O::json, O::pinFd};
constexpr Option groupPassPhraseOptions[] = {O::pinFd, O::passPhraseFd};
constexpr Option pinOnly[] = {O::pinFd};
constexpr Option changeOptions[] = {O::currentFd, O::newFd};
constexpr Option deviceOptions[] = {O::json};
constexpr Option currentOnly[] = {O::currentFd};
constexpr Option duplicateOptions[] = {O::targetSerial, O::pukFd, O::pinFd, O::targetPukFd, O::targetPinFd};
constexpr Option backupOptions[] = {O::pukFd, O::pinFd, O::passPhraseFd};
constexpr Option backupSaveOptions[] = {O::force, O::pukFd, O::pinFd, O::passPhraseFd};
constexpr Option notepadShowOptions[] = {O::reveal, O::json, O::pinFd, O::notePasswordFd};
constexpr Option notepadOptions[] = {O::pinFd, O::notePasswordFd};
constexpr Option notepadExportOptions[] = {O::force, O::pinFd, O::notePasswordFd};

// The optional second positional argument, for commands whose OUTPUT may be left out:
// "encrypt-file a.txt" gives nullopt and leaves the default to the command, while "encrypt-file
// a.txt -" gives "-".
std::optional<QString> output(const CommandRun& run) {
    return run.line.arguments.size() > 1 ? std::optional<QString>(run.line.arguments.at(1)) : std::nullopt;
}

// Group commands take their subcommand as the first word of their argument list. "groups rename A
// B" reaches runGroupCommand as {"rename", "A", "B"}, with --json passed as its own flag.
int groups(CommandRun& run, const char* name) {
    return runGroupCommand(run.command, QStringList{QString::fromLatin1(name)} + run.line.arguments,
                           run.line.isSet(Option::json));
}

// Every password command reads the current and the new secret from the same two sources, so only
// the change mode differs between the table rows.
int changing(CommandRun& run, PasChangeMode mode) {
    return changeSecret(run.card, mode, run.currentSource, run.newSource);
}

// Uses at(), so the index must exist. parseCommandLine has already rejected fewer arguments than
// minArguments: encrypt-file needs at least 1, so index 0 exists, and backup save needs 2, so
// index 1 exists.
const QString& argument(const CommandRun& run, int index) { return run.line.arguments.at(index); }

// Flag sets shared by the table rows: a device command needs a token; a writing one also writes to
// it; a secret-changing one also prompts for the current secret.
constexpr unsigned device = needsToken;
constexpr unsigned writing = needsToken | writesToken;
constexpr unsigned secretChange = writing | promptsCurrentSecret;

// clang-format off
const CommandEntry commandTable[] = {
    {"list", "", 0, 0, -1, -1, listOptions, needsNothing,
     "подключённые устройства, по строке на каждое: SERIAL<TAB>VERSION<TAB>READER; --json: "
     "[{\"reader\":…,\"serial\":…,\"version\":N},…]",
     [](CommandRun& run) { return listDevices(run.card.reader, run.results, run.line.isSet(Option::json)); }},
    {"encrypt-text", "", 0, 0, -1, -1, textOptions, device | usesMode,
     "зашифровать текст со стандартного ввода; результат (шестнадцатеричный) на стандартный вывод",
     [](CommandRun& run) { return encryptText(run.command); }},
    {"decrypt-text", "", 0, 0, -1, -1, textOptions, device | usesMode,
     "расшифровать шестнадцатеричный текст со стандартного ввода",
     [](CommandRun& run) { return decryptText(run.command); }},
    {"encrypt-file", "INPUT [OUTPUT]", 1, 2, 0, 1, encryptFileOptions, device | usesMode,
     "зашифровать файл; INPUT - : стандартный ввод; OUTPUT по умолчанию: INPUT.vnx рядом с ним (для INPUT -: "
     "стандартный вывод); OUTPUT - (стандартный вывод), терминал или канал получает результат потоком",
     [](CommandRun& run) {
         // argument 0 always exists here, because the row's minimum is 1. output() yields nullopt
         // when only INPUT was given.
         return encryptFile(run.command, argument(run, 0), output(run), run.line.isSet(Option::fast));
     }},
    {"decrypt-file", "INPUT [OUTPUT]", 1, 2, 0, 1, decryptFileOptions, device | usesMode,
     "расшифровать файл; INPUT - : стандартный ввод; OUTPUT по умолчанию: имя, которое предложило бы приложение, "
     "рядом с INPUT (для INPUT -: стандартный вывод); OUTPUT - (стандартный вывод), терминал или канал получает "
     "результат потоком",
     [](CommandRun& run) { return decryptFile(run.command, argument(run, 0), output(run)); }},
    {"groups list", "", 0, 0, -1, -1, groupListOptions, device,
     "группы устройства по порядку: admin<TAB>NAME для групп, которыми устройство управляет, member<TAB>NAME для "
     "остальных (также просто groups); --json: [{\"name\":…,\"role\":\"admin\"|\"member\"},…]",
     [](CommandRun& run) { return groups(run, "list"); }},
    {"groups create", "NAME", 1, 1, -1, -1, groupPassPhraseOptions, writing,
     "создать группу, которой управляет это устройство (спрашивает её парольную фразу)",
     [](CommandRun& run) { return groups(run, "create"); }},
    {"groups rename", "NAME NEW", 2, 2, -1, -1, pinOnly, writing, "переименовать группу",
     [](CommandRun& run) { return groups(run, "rename"); }},
    {"groups delete", "NAME", 1, 1, -1, -1, pinOnly, writing, "удалить группу (сначала спрашивает)",
     [](CommandRun& run) { return groups(run, "delete"); }},
    {"groups pass-phrase", "NAME", 1, 1, -1, -1, groupPassPhraseOptions, writing,
     "сменить парольную фразу группы (спрашивает новую)",
     [](CommandRun& run) { return groups(run, "pass-phrase"); }},
    {"groups request", "", 0, 0, -1, -1, groupPassPhraseOptions, device,
     "вступление: создать запрос (спрашивает парольную фразу группы); запрос на стандартный вывод",
     [](CommandRun& run) { return groups(run, "request"); }},
    {"groups invite", "NAME REQUEST", 2, 2, -1, -1, pinOnly, device,
     "администратор: приглашение в группу NAME по запросу; приглашение на стандартный вывод",
     [](CommandRun& run) { return groups(run, "invite"); }},
    {"groups accept", "NAME INVITATION", 2, 2, -1, -1, groupPassPhraseOptions, writing,
     "вступление: принять приглашение, группа сохраняется как NAME (спрашивает парольную фразу запроса)",
     [](CommandRun& run) { return groups(run, "accept"); }},
    {"password change-pin", "", 0, 0, -1, -1, changeOptions, writing, "сменить ПИН",
     [](CommandRun& run) { return changing(run, PasChangeMode::changePIN); }},
    {"password unblock-pin", "", 0, 0, -1, -1, changeOptions, writing, "разблокировать ПИН с помощью PUK",
     [](CommandRun& run) { return changing(run, PasChangeMode::unblockPIN); }},
    {"password change-puk", "", 0, 0, -1, -1, changeOptions, writing, "сменить PUK",
     [](CommandRun& run) { return changing(run, PasChangeMode::changePUK); }},
    {"password change-erase", "", 0, 0, -1, -1, changeOptions, writing, "сменить пароль очистки",
     [](CommandRun& run) { return changing(run, PasChangeMode::changeClear); }},
    {"password change-note", "", 0, 0, -1, -1, changeOptions, writing, "сменить пароль Блокнота",
     [](CommandRun& run) { return changing(run, PasChangeMode::changePasNote); }},
    {"password unblock-note", "", 0, 0, -1, -1, changeOptions, writing, "разблокировать пароль Блокнота с помощью PUK",
     [](CommandRun& run) { return changing(run, PasChangeMode::unblockPasNote); }},
    {"device", "", 0, 0, -1, -1, deviceOptions, device | promptsCurrentSecret,
     "серийный номер, версия, чип, Блокнот и оставшиеся попытки устройства; секретов не спрашивает; --json: "
     "{\"chip\":…,\"erase-tries\":N,\"note-tries\":N,\"notepad-policy\":\"pin\"|\"password\",\"notepad-size\":N,"
     "\"pin-tries\":N,\"puk-tries\":N,\"serial\":…,\"version\":N} (null: неизвестно, 0 попыток: заблокирован)",
     [](CommandRun& run) { return showDevice(run.card, run.results, run.line.isSet(Option::json)); }},
    {"device wipe", "", 0, 0, -1, -1, currentOnly, secretChange,
     "удалить все ключи, группы и Блокнот (спрашивает пароль очистки)",
     [](CommandRun& run) { return wipe(run.card); }},
    {"device new-ds-key", "", 0, 0, -1, -1, currentOnly, secretChange, "создать новый ключ DS (спрашивает PUK)",
     [](CommandRun& run) { return newDsKey(run.card); }},
    {"duplicate", "", 0, 0, -1, -1, duplicateOptions, waitsForTokens,
     "скопировать основное устройство на второе, данные которого сначала удаляются (спрашивает PUK и ПИН обоих)",
     [](CommandRun& run) { return duplicateDevice(run.dubl); }},
    {"backup request", "", 0, 0, -1, -1, backupOptions, waitsForTokens,
     "на резервном устройстве: запрос на резервирование на стандартный вывод",
     [](CommandRun& run) { return backupRequest(run.dubl); }},
    {"backup save", "REQUEST FILE", 2, 2, -1, 1, backupSaveOptions, waitsForTokens | writesSecretFile,
     "на основном устройстве: резервная копия по запросу, сохраняется в FILE (только для владельца); FILE - : "
     "стандартный вывод, если это не терминал",
     [](CommandRun& run) {
         // Both REQUEST and FILE are present, because this row's minimum and maximum are both 2.
         return backupSave(run.dubl, argument(run, 0), argument(run, 1), run.line.isSet(Option::force));
     }},
    {"backup restore", "FILE", 1, 1, 0, -1, backupOptions, waitsForTokens,
     "на резервном устройстве: записать в него резервную копию FILE (его данные сначала удаляются)",
     [](CommandRun& run) { return backupRestore(run.dubl, argument(run, 0)); }},
    {"notepad show", "", 0, 0, -1, -1, notepadShowOptions, device,
     "таблицы и записи Блокнота; значения скрытых полей как *** (без --reveal); --json: {\"tables\":[{\"name\":…,"
     "\"records\":[[{\"name\":…,\"value\":…,\"type\":\"text\"|\"url\"|\"secret\"},…],…]},…]}",
     [](CommandRun& run) {
         // --reveal and --json are independent flags. The row's option list admits both, so they
         // may be combined.
         return showNotepad(run.card, run.results, run.line.isSet(Option::reveal), run.line.isSet(Option::json));
     }},
    {"notepad clear", "", 0, 0, -1, -1, currentOnly, secretChange, "удалить весь Блокнот (спрашивает пароль очистки)",
     [](CommandRun& run) { return clearNotepad(run.card); }},
    {"notepad export", "FILE", 1, 1, -1, 0, notepadExportOptions, device | writesSecretFile,
     "записать Блокнот в FILE как книгу (.xlsx), только для владельца; FILE - : стандартный вывод, если это не "
     "терминал",
     [](CommandRun& run) {
         // FILE is the only argument. --force decides whether an existing file may be replaced.
         return exportNotepad(run.card, argument(run, 0), run.line.isSet(Option::force), run.results);
     }},
    {"notepad import", "FILE", 1, 1, 0, -1, notepadOptions, writing | readsInputFirst,
     "заменить таблицы Блокнота таблицами книги FILE и сохранить на устройство (после подтверждения)",
     [](CommandRun& run) { return importNotepad(run.card, std::move(*run.imported)); }},
};
// clang-format on

// A family's command used when its name is given alone.
constexpr const char* defaultOfFamily[][2] = {{"groups", "list"}};

// Command names are stored as UTF-8 C strings and compared as QStrings everywhere below.
QString nameOf(const CommandEntry& command) { return QString::fromUtf8(command.name); }

// First word of the name: "groups list" gives "groups", and a one-word name such as "list" is its
// own family.
QString familyOf(const CommandEntry& command) { return nameOf(command).section(QLatin1Char(' '), 0, 0); }

// A word is a family only when some command has a two-word name starting with it. "device"
// qualifies through "device wipe" even though "device" is also a command; "list" does not.
bool isFamily(const QString& word) {
    return std::any_of(std::begin(commandTable), std::end(commandTable), [&](const CommandEntry& command) {
        return familyOf(command) == word && nameOf(command).contains(QLatin1Char(' '));
    });
}

// Linear scan returning the first exact match of the full (possibly two-word) name, or nullptr.
const CommandEntry* findCommand(const QString& name) {
    for (const CommandEntry& command : commandTable)
        if (nameOf(command) == name) return &command;
    return nullptr;
}

// Matches the bare option name, without the leading "--" that parseCommandLine strips before
// calling this.
const OptionEntry* findOption(const QString& name) {
    for (const OptionEntry& option : optionTable)
        if (name == QLatin1String(option.name)) return &option;
    return nullptr;
}

// Help layout: lines wrap at 110 columns, and terms are padded to 30 columns after a two-space
// indent, so text starts at column 32.
constexpr int helpWidth = 110;
constexpr int termWidth = 30;

// The text in lines of at most helpWidth columns, each after the first indented as the first one starts.
QString wrapped(const char* help, int indent) {
    // Greedy word wrap. column counts QString units, one per Cyrillic letter as well, so the width
    // holds for the Russian help texts.
    QString text;
    int column = indent;
    for (const QString& word : QString::fromUtf8(help).split(QLatin1Char(' '))) {
        // A break happens only after at least one word on the line. A word longer than the space
        // left on an empty line is placed whole rather than split.
        if (column > indent && column + 1 + word.size() > helpWidth) {
            text += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        }
        // The separating space is added only between words, never at the start of a line.
        if (column > indent) {
            text += QLatin1Char(' ');
            ++column;
        }
        text += word;
        column += word.size();
    }
    // Every wrapped block ends with a newline, so entries can be concatenated directly.
    return text + QLatin1Char('\n');
}

// A help entry: the term, then its text beside it.
QString entry(const QString& term, const char* help) {
    // A negative field width left-justifies: "--json" becomes "  --json" padded to 32 columns.
    QString text = QStringLiteral("  %1").arg(term, -termWidth);
    // A term of 30 or more characters fills its column, so its help starts on the next line at
    // column 32 instead of running into the term.
    if (term.size() >= termWidth) text += QLatin1Char('\n') + QString(termWidth + 2, QLatin1Char(' '));
    return text + wrapped(help, termWidth + 2);
}

// Shows the value placeholder after the option name, e.g. "--serial SN". Flags have a null value
// and show only the name.
QString optionLine(const OptionEntry& option) {
    QString name = QStringLiteral("--") + QString::fromLatin1(option.name);
    if (option.value) name += QLatin1Char(' ') + QString::fromLatin1(option.value);
    return entry(name, option.help);
}

// An empty arguments string means the command takes none, so nothing is appended for it.
QString usageLine(const CommandEntry& command) {
    QString line = QStringLiteral("virel-nx ") + nameOf(command);
    if (*command.arguments) line += QLatin1Char(' ') + QString::fromLatin1(command.arguments);
    return line + QStringLiteral(" [параметры]");
}

// Lists only the options named in the command's own list. Common options that are not listed are
// left to the overview, which the last line points to.
QString commandHelp(const CommandEntry& command) {
    QString text = QStringLiteral("Использование: ") + usageLine(command) + QLatin1Char('\n') + QStringLiteral("  ") +
                   wrapped(command.help, 2);
    if (!command.options.empty()) {
        text += QStringLiteral("Параметры:\n");
        for (const Option option : command.options) text += optionLine(optionEntry(option));
    }
    return text + QStringLiteral("Общие параметры и коды завершения: virel-nx --help\n");
}

// Collects every command whose first word is the family. For "device" that includes the plain
// "device" command as well as "device wipe" and "device new-ds-key", separated by blank lines.
QString familyHelp(const QString& family) {
    QString text;
    for (const CommandEntry& command : commandTable)
        if (familyOf(command) == family)
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + commandHelp(command);
    return text;
}

// Every command appears with its argument pattern. Only options marked common are listed here,
// because command-specific ones are shown in each command's help.
QString overview() {
    QString text = QStringLiteral(
        "Использование: virel-nx [параметры] КОМАНДА [АРГУМЕНТЫ]\n"
        "Шифрование и расшифрование текстов и файлов устройством ВИРЕЛ, его группы, Блокнот, секреты и копии.\n"
        "Команды (подробнее: virel-nx КОМАНДА --help или virel-nx help КОМАНДА):\n");
    for (const CommandEntry& command : commandTable) {
        QString name = nameOf(command);
        if (*command.arguments) name += QLatin1Char(' ') + QString::fromLatin1(command.arguments);
        text += entry(name, command.help);
    }
    text += QStringLiteral("Общие параметры (принимает каждая команда):\n");
    for (const OptionEntry& option : optionTable)
        if (option.common) text += optionLine(option);
    text += QStringLiteral(
        "Секреты никогда не берутся из командной строки: их спрашивают на терминале без эха или читают по строке из\n"
        "дескриптора (--pin-fd N и другие), у каждого секрета свой дескриптор. Между запусками ничего не хранится.\n"
        "С несколькими подключёнными устройствами команда требует --serial. Каждый шаг duplicate и backup просит\n"
        "подключить только своё устройство: на терминале нажмите Enter, когда оно подключено; без терминала (или с\n"
        "--yes) шаг ждёт до 2 минут ровно одно подходящее устройство. Шаг, устройство которого названо (--serial,\n"
        "--target-serial), берёт его сразу. Команда, изменяющая данные устройства, сначала называет его номер.\n"
        "Дополнение команд в оболочке: virel-nx completion bash|zsh|fish печатает его сценарий; руководство: man "
        "virel-nx.\n");
    // The exit-code table ends the overview and is appended verbatim.
    return text + QString::fromUtf8(exitCodeTable);
}

// The command that the words name, and how many words name it; none when they name no command.
std::optional<std::pair<const CommandEntry*, int>> commandNamed(const QStringList& words) {
    // No words name no command, so parseCommandLine reports a missing command instead.
    if (words.isEmpty()) return std::nullopt;
    // A two-word name wins over a one-word one. ["device","wipe"] gives ("device wipe", 2), not
    // the "device" command with an argument.
    if (words.size() > 1) {
        if (const CommandEntry* command = findCommand(words.at(0) + QLatin1Char(' ') + words.at(1)))
            return std::pair{command, 2};
    }
    // ["device","x"] falls through to here and gives ("device", 1), leaving "x" as an argument for
    // parseCommandLine to reject.
    if (const CommandEntry* command = findCommand(words.at(0))) return std::pair{command, 1};
    // A family's default applies only to a lone word. ["groups"] gives ("groups list", 1), but
    // ["groups","x"] gives nullopt, so unknown subcommands are not silently passed to the default.
    if (words.size() == 1) {
        for (const auto& [family, command] : defaultOfFamily)
            if (words.at(0) == QLatin1String(family))
                return std::pair{findCommand(words.at(0) + QLatin1Char(' ') + QLatin1String(command)), 1};
    }
    return std::nullopt;
}

// The help of what the words name: the overview, a command's, or a family's (groups: each of its commands).
Printed help(const QStringList& words) {
    // "help" alone, or --help without a command, prints the overview.
    if (words.isEmpty()) return {overview(), exitSuccess};
    const auto named = commandNamed(words);
    // An exact two-word command gets its own help. A family word alone gets the help of the whole
    // family, even when it is also a command: "help device" shows all three device commands.
    if (named && named->second == 2) return {commandHelp(*named->first), exitSuccess};
    if (isFamily(words.first())) return {familyHelp(words.first()), exitSuccess};
    // Reached only for one-word commands that are not families, such as "list".
    if (named) return {commandHelp(*named->first), exitSuccess};
    return usageError(QStringLiteral("нет команды %1").arg(words.first()), {});
}

// An option is accepted if every command takes it, or if it is in this command's own list.
bool takes(const CommandEntry& command, Option option) {
    return optionEntry(option).common ||
           std::find(command.options.begin(), command.options.end(), option) != command.options.end();
}

}  // namespace

// The tables are file-local. These spans let other code, such as completion, read them without
// copying.
std::span<const CommandEntry> commandEntries() { return commandTable; }

std::span<const OptionEntry> optionEntries() { return optionTable; }

// Spelling with the leading dashes, as used in messages.
QString optionName(Option option) { return QStringLiteral("--") + QString::fromLatin1(optionEntry(option).name); }

// Flags are stored with an empty value, so an empty result does not tell whether the option was
// given; isSet does.
QString ParsedCommandLine::value(Option option) const {
    const auto found = values.find(option);
    return found == values.end() ? QString() : found->second;
}

// With helpFor "groups" the hint reads "virel-nx groups --help". With an empty helpFor it points
// to the general --help.
Printed usageError(const QString& problem, const QString& helpFor) {
    return {QStringLiteral("virel-nx: %1\nПодробнее: virel-nx %2--help\n")
                .arg(problem, helpFor.isEmpty() ? QString() : helpFor + QLatin1Char(' ')),
            exitUsage};
}

// Dereferences the search result directly, so every Option value must have a row in optionTable.
const OptionEntry& optionEntry(Option option) {
    return *std::find_if(std::begin(optionTable), std::end(optionTable),
                         [option](const OptionEntry& row) { return row.id == option; });
}

// Options may come before, between or after the command words. "--" ends option parsing, and a
// lone "-" is always a word, because it names standard input or output.
CommandLineRequest parseCommandLine(const QStringList& arguments) {
    ParsedCommandLine line;
    QStringList words;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            words << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "-h" is the only short option. Any other single-dash argument, e.g. "-x", reaches the
        // lookup with a null entry and is reported as unknown.
        const QString spelled = argument == QLatin1String("-h") ? QStringLiteral("--help") : argument;
        // Both spellings are accepted: "--pin-fd=3" and "--pin-fd 3" both give the name "pin-fd".
        const QString name = spelled.mid(2).section(QLatin1Char('='), 0, 0);
        const OptionEntry* option = spelled.startsWith(QLatin1String("--")) ? findOption(name) : nullptr;
        if (!option) return usageError(QStringLiteral("неизвестный параметр %1").arg(argument), {});
        // Repeating an option is an error, rather than the later value replacing the earlier one.
        if (line.isSet(option->id)) return usageError(QStringLiteral("параметр --%1 указан дважды").arg(name), {});
        QString value;
        // "=" is allowed only on options that take a value. Only the first "=" splits, so a value
        // may itself contain "=".
        if (spelled.contains(QLatin1Char('='))) {
            if (!option->value) return usageError(QStringLiteral("параметр --%1 без значения").arg(name), {});
            value = spelled.section(QLatin1Char('='), 1);
        } else if (option->value) {
            if (i + 1 >= arguments.size())
                return usageError(QStringLiteral("параметру --%1 нужно значение %2").arg(name, option->value), {});
            // The next argument is taken as the value even if it starts with "-": "--serial
            // --json" sets serial to "--json".
            value = arguments.at(++i);
        }
        // Flags are stored with an empty QString, so isSet can still see them.
        line.values[option->id] = value;
    }

    // "help" and "completion" are handled before any command or option checks, so options given
    // with them are only checked for being known and not repeated.
    if (words.value(0) == QLatin1String("help")) return help(words.mid(1));
    if (words.value(0) == QLatin1String("completion")) {
        // Exactly one shell word must follow: "completion bash" is valid, while "completion" alone
        // or "completion bash x" is a usage error.
        if (const auto script = completionScript(words.value(1)); script && words.size() == 2)
            return Printed{*script, exitSuccess};
        return usageError(QStringLiteral("completion: оболочка bash, zsh или fish"), {});
    }
    // --version is checked before --help, so giving both prints the version.
    if (line.isSet(Option::version)) return Printed{QStringLiteral("virel-nx " VIREL_VERSION "\n"), exitSuccess};
    // --help after command words shows that command's or family's help, e.g. "virel-nx groups
    // --help".
    if (line.isSet(Option::help)) return help(words);
    if (words.isEmpty()) return usageError(QStringLiteral("не указана команда"), {});
    const auto named = commandNamed(words);
    // A family word with an unknown subcommand gets a hint pointing at that family's help. A lone
    // family without a default also lands here.
    if (!named) {
        if (isFamily(words.first()))
            return usageError(words.size() > 1 ? QStringLiteral("нет команды %1 %2").arg(words.at(0), words.at(1))
                                               : QStringLiteral("не указана команда %1").arg(words.first()),
                              words.first());
        return usageError(QStringLiteral("нет команды %1").arg(words.first()), {});
    }
    const CommandEntry& command = *named->first;
    line.command = &command;
    // The words after the one or two that named the command are its positional arguments.
    line.arguments = words.mid(named->second);
    const QString name = nameOf(command);
    // Counts are checked before options, so a short command line reports missing arguments first.
    if (line.arguments.size() < command.minArguments)
        return usageError(QStringLiteral("%1: не хватает аргументов: %2").arg(name, command.arguments), name);
    if (line.arguments.size() > command.maxArguments) {
        // The first surplus word is the one named in the message.
        const QString extra = line.arguments.at(command.maxArguments);
        // A family's default taking a word that is no command of the family: the word was meant as one.
        if (named->second == 1 && isFamily(words.first()) && command.maxArguments == 0)
            return usageError(QStringLiteral("нет команды %1 %2").arg(words.first(), extra), words.first());
        return usageError(QStringLiteral("%1: лишний аргумент %2").arg(name, extra), name);
    }
    // Each given option is checked against the command. The first one it does not take ends
    // parsing with an error.
    for (const auto& [option, value] : line.values)
        if (!takes(command, option))
            return usageError(QStringLiteral("параметр %1 не относится к команде %2").arg(optionName(option), name),
                              name);
    // A command that takes no token takes no serial number either.
    if (line.isSet(Option::serial) && !(command.needs & (needsToken | waitsForTokens)))
        return usageError(QStringLiteral("параметр --serial не относится к команде %1").arg(name), name);
    // The parsed line becomes the request. The command pointer refers into commandTable, which
    // lives for the whole program.
    return line;
}
