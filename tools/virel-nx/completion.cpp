// SPDX-License-Identifier: GPL-3.0-or-later
#include "completion.h"

#include <QStringList>
#include <algorithm>

#include "command_line.h"

namespace {

// The words typed before the command that are no command of the table.
const QStringList extraWords{QStringLiteral("help"), QStringLiteral("completion")};
const QStringList shells{QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")};

QString commandName(const CommandEntry& command) { return QString::fromUtf8(command.name); }

// For a one-word command this is the whole name.
QString firstWord(const CommandEntry& command) { return commandName(command).section(QLatin1Char(' '), 0, 0); }

bool isTwoWords(const CommandEntry& command) { return commandName(command).contains(QLatin1Char(' ')); }

// The first words in the table's order: the commands of one word and the families.
QStringList topWords() {
    // Words are taken in table order without repeats. For example, "groups create" and "groups
    // list" add "groups" once, at the place of the first of them.
    QStringList words;
    for (const CommandEntry& command : commandEntries())
        if (!words.contains(firstWord(command))) words << firstWord(command);
    return words;
}

// Families come only from two-word entries, in the order their first member appears.
QStringList familyNames() {
    QStringList families;
    for (const CommandEntry& command : commandEntries())
        if (isTwoWords(command) && !families.contains(firstWord(command))) families << firstWord(command);
    return families;
}

// Gives the second words of the family's entries, in table order; the list is empty for a word
// that is no family.
QStringList subcommandsOf(const QString& family) {
    QStringList words;
    for (const CommandEntry& command : commandEntries())
        if (isTwoWords(command) && firstWord(command) == family)
            words << commandName(command).section(QLatin1Char(' '), 1);
    return words;
}

QStringList optionNamesWhere(bool (*keep)(const OptionEntry& option)) {
    QStringList names;
    for (const OptionEntry& option : optionEntries())
        if (keep(option)) names << optionName(option.id);
    return names;
}

QStringList commonOptionNames() {
    return optionNamesWhere([](const OptionEntry& option) { return option.common; });
}

QStringList valuedOptionNames() {
    return optionNamesWhere([](const OptionEntry& option) { return option.value != nullptr; });
}

// Common options are left out because the scripts offer them to every command separately.
QStringList ownOptionNames(const CommandEntry& command) {
    QStringList names;
    for (const Option option : command.options)
        if (!optionEntry(option).common) names << optionName(option);
    return names;
}

// An option's values when the placeholder lists them ("ds|tt|gr").
QStringList choicesOf(const OptionEntry& option) {
    // "ds|tt|gr" gives ds, tt and gr. A placeholder without '|' gives an empty list, so the value
    // is then either a folder or free text.
    const QString placeholder = QString::fromLatin1(option.value);
    return placeholder.contains(QLatin1Char('|')) ? placeholder.split(QLatin1Char('|')) : QStringList();
}

// Only a placeholder of exactly "DIR" makes the value complete as a folder.
bool takesFolder(const OptionEntry& option) { return QLatin1String(option.value) == QLatin1String("DIR"); }

// Positions of -1 (no such file argument) are skipped, so the list has zero, one or two entries.
QList<int> fileArguments(const CommandEntry& command) {
    QList<int> positions;
    for (const int position : {command.inputFile, command.outputFile})
        if (position >= 0) positions << position;
    return positions;
}

// The help's first clause, short enough for a menu line.
QString summary(const char* help) {
    // Keeps the text before the first ';', then before the first " (". Text over 60 characters is
    // cut to 59, trimmed and ended with an ellipsis, so a line never exceeds 60 characters.
    QString text = QString::fromUtf8(help).section(QLatin1Char(';'), 0, 0).section(QStringLiteral(" ("), 0, 0);
    constexpr int longest = 60;
    if (text.size() > longest) text = text.left(longest - 1).trimmed() + QChar(0x2026);
    return text;
}

QString familySummary(const QString& family) {
    return QStringLiteral("команды %1: %2").arg(family, subcommandsOf(family).join(QStringLiteral(", ")));
}

// Shell patterns of alternatives: a|b|c.
QString alternatives(const QStringList& words) { return words.join(QLatin1Char('|')); }

// The file arguments as "'command:position'|…", the case patterns bash and zsh test against.
QString filePatterns() {
    // The list looks like "'encrypt-file:0'|'encrypt-file:1'". The scripts test it against
    // "$command:N", where N is the index of the word being completed among the command's own
    // arguments.
    QStringList patterns;
    for (const CommandEntry& command : commandEntries())
        for (const int position : fileArguments(command))
            patterns << QStringLiteral("'%1:%2'").arg(commandName(command)).arg(position);
    return alternatives(patterns);
}

// The case branches that add a command's own options to `options`, for bash and zsh.
QString ownOptionBranches(const QString& indent) {
    // Commands with no option of their own get no branch, so only the common options are offered
    // for them.
    QString branches;
    for (const CommandEntry& command : commandEntries()) {
        const QStringList own = ownOptionNames(command);
        if (!own.isEmpty())
            branches += QStringLiteral("%1('%2') options+=(%3) ;;\n").arg(indent, commandName(command), own.join(' '));
    }
    return branches;
}

// When the first typed word is a family, its subcommands are offered and the function returns.
QString familyBranches(const QString& indent, const QString& offer) {
    QString branches;
    for (const QString& family : familyNames())
        branches +=
            QStringLiteral("%1(%2) %3 %4; return ;;\n").arg(indent, family, offer, subcommandsOf(family).join(' '));
    return branches;
}

// The names are quoted so that the space inside a two-word name is literal in the case pattern.
QString twoWordPatterns() {
    QStringList names;
    for (const CommandEntry& command : commandEntries())
        if (isTwoWords(command)) names << QLatin1Char('\'') + commandName(command) + QLatin1Char('\'');
    return alternatives(names);
}

// What bash and zsh share: the words walked, the option values, the command found; `shell` fills in the calls.
struct ShellWords {
    QString offerWords;    // the words that follow, completed against what is typed
    QString offerFiles;    // files
    QString offerFolders;  // folders
    QString offerNothing;  // a value we cannot guess
};

// Runs on the word before the one completed. After an option with listed choices those choices are
// offered, after a DIR option folders are offered, and after any other valued option nothing is
// offered; all of these branches return. The free options share one branch.
QString valueBranches(const ShellWords& shell) {
    QString branches;
    QStringList free;
    for (const OptionEntry& option : optionEntries()) {
        if (!option.value) continue;
        if (const QStringList choices = choicesOf(option); !choices.isEmpty())
            branches += QStringLiteral("        (%1) %2 %3; return ;;\n")
                            .arg(optionName(option.id), shell.offerWords, choices.join(' '));
        else if (takesFolder(option))
            branches += QStringLiteral("        (%1) %2; return ;;\n").arg(optionName(option.id), shell.offerFolders);
        else
            free << optionName(option.id);
    }
    return branches + QStringLiteral("        (%1) %2; return ;;\n").arg(alternatives(free), shell.offerNothing);
}

// The body both shells run, in the syntax they share; `typed` and `first`/`second` index the words typed.
QString sharedBody(const ShellWords& shell, const QString& first, const QString& second, const QString& count) {
    QString body;
    // The value case comes first, so a word following a valued option is never completed as a
    // command or an option.
    body += QStringLiteral("    case $previous in\n") + valueBranches(shell) + QStringLiteral("    esac\n");
    // After "help" the leading word is dropped, so the command is found the same way; asking_help
    // then stops file and shell-name completion further down.
    body += QStringLiteral(
                "    local asking_help=\n"
                "    if [[ %1 == help ]]; then\n"
                "        asking_help=1\n"
                "        typed=(\"${typed[@]:1}\")\n"
                "    fi\n"
                "    local command=%1 arguments=1\n"
                "    case \"%1 %2\" in\n"
                "        (%3) command=\"%1 %2\" arguments=2 ;;\n"
                "    esac\n")
                .arg(first, second, twoWordPatterns());
    // A word starting with '-' is offered the common options plus the own options of the command
    // found, and nothing else.
    body +=
        QStringLiteral(
            "    if [[ $current == -* ]]; then\n"
            "        local -a options=(%1)\n"
            "        case $command in\n%2"
            "        esac\n"
            "        %3 \"${options[@]}\"\n"
            "        return\n"
            "    fi\n")
            .arg(commonOptionNames().join(' '), ownOptionBranches(QStringLiteral("            ")), shell.offerWords);
    // With no words typed, the top words plus help and completion are offered. After one word, a
    // family's subcommands are offered, or the shell names after "completion". Otherwise files are
    // offered only at a file argument's position.
    body += QStringLiteral(
                "    if (( %1 == 0 )); then\n"
                "        %2 %3\n"
                "        return\n"
                "    fi\n"
                "    if (( %1 == 1 )); then\n"
                "        case %4 in\n%5"
                "            (completion) [[ -n $asking_help ]] || %2 %6; return ;;\n"
                "        esac\n"
                "    fi\n"
                "    [[ -z $asking_help ]] || return\n"
                "    case \"$command:$(( %1 - arguments ))\" in\n"
                "        (%7) %8 ;;\n"
                "    esac\n")
                .arg(count, shell.offerWords, (topWords() + extraWords).join(' '), first,
                     familyBranches(QStringLiteral("            "), shell.offerWords), shells.join(' '), filePatterns(),
                     shell.offerFiles);
    return body;
}

// The words typed before the one completed, each option and its value left out.
QString typedWords(const QString& word, const QString& from, const QString& to, const QString& append) {
    // Options are dropped from the walk, and for an option that takes a value the next word is
    // skipped too: "--mode gr encrypt-file" leaves typed=(encrypt-file). A lone "-" does not match
    // "-?*", so a "-" standing for standard input stays a typed word.
    return QStringLiteral(
               "    local -a typed=()\n"
               "    local i\n"
               "    for (( i = %2; i < %3; i++ )); do\n"
               "        case %1 in\n"
               "            (%4) (( i++ )) ;;\n"
               "            (-?*) ;;\n"
               "            (*) %5 ;;\n"
               "        esac\n"
               "    done\n")
        .arg(word, from, to, alternatives(valuedOptionNames()), append);
}

// Both shells' function: the words typed walked, then what may follow them offered.
// base: the index of an array's first element in that shell.
QString shellFunction(const QString& name, const ShellWords& shell, const QString& start, int base) {
    // words[base] is the program name, so the walk starts at base + 1 and stops before the cursor,
    // the word being completed. base is 0 in bash and 1 in zsh, and first/second index typed the
    // same way.
    return QStringLiteral("%1() {\n").arg(name) + start +
           typedWords(QStringLiteral("${words[i]}"), QString::number(base + 1), QStringLiteral("$cursor"),
                      QStringLiteral("typed+=(\"${words[i]}\")")) +
           sharedBody(shell, QStringLiteral("${typed[%1]-}").arg(base), QStringLiteral("${typed[%1]-}").arg(base + 1),
                      QStringLiteral("${#typed[@]}")) +
           QStringLiteral("}\n");
}

QString bashScript() {
    // In bash, offering nothing is an empty COMPREPLY.
    const ShellWords shell{QStringLiteral("_virel_nx_offer"), QStringLiteral("_virel_nx_files -f"),
                           QStringLiteral("_virel_nx_files -d"), QStringLiteral("COMPREPLY=()")};
    return QStringLiteral(
               "# bash completion for virel-nx, made from its command table by `virel-nx completion bash`.\n"
               "_virel_nx_offer() {\n"
               "    local IFS=$'\\n'\n"
               "    COMPREPLY=($(compgen -W \"$*\" -- \"$current\"))\n"
               "}\n"
               "\n"
               "# Names with spaces stay whole; folders get their slash.\n"
               "_virel_nx_files() {\n"
               "    local IFS=$'\\n'\n"
               "    compopt -o filenames 2>/dev/null\n"
               "    COMPREPLY=($(compgen \"$1\" -- \"$current\"))\n"
               "}\n"
               "\n") +
           shellFunction(QStringLiteral("_virel_nx"), shell,
                         QStringLiteral("    local -a words=(\"${COMP_WORDS[@]}\")\n"
                                        "    local cursor=$COMP_CWORD current=${COMP_WORDS[COMP_CWORD]}\n"
                                        "    local previous=${COMP_WORDS[COMP_CWORD - 1]}\n"
                                        "    COMPREPLY=()\n"),
                         0) +
           QStringLiteral("\ncomplete -F _virel_nx virel-nx\n");
}

QString zshScript() {
    // In zsh, the offers use compadd, _files and _message.
    const ShellWords shell{QStringLiteral("compadd --"), QStringLiteral("_files"), QStringLiteral("_files -/"),
                           QStringLiteral("_message value")};
    // "#compdef virel-nx" is the first line that zsh's completion system looks for to bind the
    // function to the command.
    return QStringLiteral(
               "#compdef virel-nx\n"
               "# zsh completion for virel-nx, made from its command table by `virel-nx completion zsh`.\n"
               "\n") +
           shellFunction(QStringLiteral("_virel-nx"), shell,
                         QStringLiteral("    local cursor=$CURRENT current=${words[CURRENT]} "
                                        "previous=${words[CURRENT - 1]}\n"),
                         1) +
           QStringLiteral("\n_virel-nx \"$@\"\n");
}

// A fish single-quoted string.
QString fishQuoted(const QString& text) {
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: it's becomes 'it\'s'.
    return QLatin1Char('\'') +
           QString(text).replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("\\'")) + QLatin1Char('\'');
}

// When fish is at the command: its words seen, and for a command of one word no longer word of its family or any
// family at all.
QString fishCondition(const CommandEntry& command) {
    const QString name = commandName(command);
    if (isTwoWords(command))
        return QStringLiteral("__fish_seen_subcommand_from %1; and __fish_seen_subcommand_from %2")
            .arg(firstWord(command), name.section(QLatin1Char(' '), 1));
    // subcommandsOf is non-empty only when a one-word command shares its name with a family. Such
    // a command stops matching once one of the family's subcommands is seen; any other one-word
    // command stops matching once any family word is seen.
    const QStringList subcommands = subcommandsOf(name);
    return QStringLiteral("__fish_seen_subcommand_from %1; and not __fish_seen_subcommand_from %2")
        .arg(name, (subcommands.isEmpty() ? familyNames() : subcommands).join(' '));
}

QString fishOption(const OptionEntry& option, const QString& condition) {
    // -x makes the option need a value and turns off files for it; -a gives the choices or the
    // folder list.
    QString line = QStringLiteral("complete -c virel-nx");
    if (!condition.isEmpty()) line += QStringLiteral(" -n ") + fishQuoted(condition);
    line += QStringLiteral(" -l ") + QString::fromLatin1(option.name);
    if (option.value) {
        if (const QStringList choices = choicesOf(option); !choices.isEmpty())
            line += QStringLiteral(" -x -a ") + fishQuoted(choices.join(' '));
        else if (takesFolder(option))
            line += QStringLiteral(" -x -a '(__fish_complete_directories)'");
        else
            line += QStringLiteral(" -x");
    }
    return line + QStringLiteral(" -d ") + fishQuoted(summary(option.help)) + QLatin1Char('\n');
}

QString fishScript() {
    // "-f" turns file completion off everywhere; it is turned back on per command with -F below.
    QString script = QStringLiteral(
        "# fish completion for virel-nx, made from its command table by `virel-nx completion fish`.\n"
        "complete -c virel-nx -f\n");
    for (const QString& word : topWords()) {
        // The entry is looked up by exact name. A word that is a family and has no one-word
        // command of the same name is described by its subcommands; otherwise it takes the summary
        // of the command's help.
        const auto described = std::find_if(commandEntries().begin(), commandEntries().end(),
                                            [&](const CommandEntry& command) { return commandName(command) == word; });
        const QString description = familyNames().contains(word) && described == commandEntries().end()
                                        ? familySummary(word)
                                        : summary(described->help);
        script += QStringLiteral("complete -c virel-nx -n __fish_use_subcommand -a %1 -d %2\n")
                      .arg(word, fishQuoted(description));
    }
    script += QStringLiteral(
                  "complete -c virel-nx -n __fish_use_subcommand -a help -d 'справка команды'\n"
                  "complete -c virel-nx -n __fish_use_subcommand -a completion -d 'дополнение для оболочки'\n"
                  "complete -c virel-nx -n '__fish_seen_subcommand_from completion' -a %1\n")
                  .arg(fishQuoted(shells.join(' ')));
    // Each family's subcommands are offered after the family word until one of them is seen.
    for (const QString& family : familyNames()) {
        const QString condition =
            QStringLiteral("__fish_seen_subcommand_from %1; and not __fish_seen_subcommand_from %2")
                .arg(family, subcommandsOf(family).join(' '));
        for (const CommandEntry& command : commandEntries())
            if (isTwoWords(command) && firstWord(command) == family)
                script += QStringLiteral("complete -c virel-nx -n %1 -a %2 -d %3\n")
                              .arg(fishQuoted(condition), commandName(command).section(QLatin1Char(' '), 1),
                                   fishQuoted(summary(command.help)));
    }
    // Common options get no condition, so fish offers them at any point.
    for (const OptionEntry& option : optionEntries())
        if (option.common) script += fishOption(option, {});
    for (const CommandEntry& command : commandEntries()) {
        const QString condition = fishCondition(command);
        for (const Option option : command.options)
            if (!optionEntry(option).common) script += fishOption(optionEntry(option), condition);
        // Files are completed only for commands with an input or an output file argument.
        if (!fileArguments(command).isEmpty())
            script += QStringLiteral("complete -c virel-nx -n %1 -F\n").arg(fishQuoted(condition));
    }
    return script;
}

}  // namespace

// An unknown shell name gives none; no script is made for it.
std::optional<QString> completionScript(const QString& shell) {
    if (shell == QLatin1String("bash")) return bashScript();
    if (shell == QLatin1String("zsh")) return zshScript();
    if (shell == QLatin1String("fish")) return fishScript();
    return std::nullopt;
}
