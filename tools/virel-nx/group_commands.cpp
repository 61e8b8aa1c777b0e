// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_commands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/group_list.h"
#include "copy_text/copy_text.h"
#include "groups/group_input.h"
#include "groups/group_operations.h"
#include "terminal_interaction.h"

namespace {

// A shell has no clipboard to speak of: what the application would copy is the command's result.
class ResultsClipboard : public CopyTextPlatform {
public:
    // Each copied text goes out as one line on results.
    explicit ResultsClipboard(FILE* results) : m_results(results) {}
    void setCopyText(const QString& text) override {
        std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), m_results);
    }

private:
    FILE* m_results;
};

// Text and JSON are both built in one pass and JSON replaces the text when asked for. Only the
// text form escapes group names. An empty list prints nothing, or "[]" with json.
int listGroups(CommandContext& command, bool json) {
    if (!GetGroupList(command.card)) return exitFailed;
    QString shown;
    QJsonArray list;
    for (const GroupRecord& group : command.card.groupList) {
        const QString role = group.isAdmin ? QStringLiteral("admin") : QStringLiteral("member");
        shown += role + QLatin1Char('\t') + escapedForTerminal(group.groupName) + QLatin1Char('\n');
        list.append(QJsonObject{{"name", group.groupName}, {"role", role}});
    }
    if (json) shown = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    std::fputs(shown.toUtf8().constData(), command.results);
    return exitSuccess;
}

// The group's place in the device's list, as the page would have it selected.
std::optional<int> positionOf(CommandContext& command, const QString& name) {
    // The result of GetGroupList is not checked; the search runs over whatever groupList then
    // holds. Names match exactly and with case, and the first match wins.
    GetGroupList(command.card);
    const QList<GroupRecord>& groups = command.card.groupList;
    for (int position = 0; position < groups.size(); ++position) {
        if (groups.at(position).groupName == name) return position;
    }
    printError(QStringLiteral("virel-nx: на устройстве нет группы ") + name);
    return std::nullopt;
}

// A missing or refused line becomes an empty value. change and exchange then look at
// secretRefused.
SecretText readPassPhrase(CommandContext& command) {
    return command.passPhraseSource.read(GroupText::groupPassPhrase + QStringLiteral(": ")).value_or(SecretText());
}

// Prints every non-empty problem; true only when there are none.
bool reportProblems(const GroupEntryProblems& problems) {
    for (const QString& problem : {problems.name, problems.passPhrase, problems.data})
        if (!problem.isEmpty()) printError(problem);
    return problems.none();
}

// A name, pass phrase or invitation the checks refuse is the caller's input: a usage error, before the token is asked.
int change(CommandContext& command, const GroupChange& change) {
    // Checked before the input checks, so a refused secret exits with exitFailed rather than
    // exitUsage.
    if (secretRefused()) return exitFailed;
    if (!reportProblems(checkGroupChange(change.mode, change.name, change.passPhrase))) return exitUsage;
    return changeGroup(command.card, change) ? exitSuccess : exitFailed;
}

int exchange(CommandContext& command, const GroupInvite& invite) {
    if (secretRefused()) return exitFailed;
    CopyText clipboard(std::make_unique<ResultsClipboard>(command.results));
    if (!reportProblems(checkGroupInvite(invite.mode, invite.groupName, invite.passPhrase, invite.data)))
        return exitUsage;
    return createInvite(command.card, clipboard, invite) ? exitSuccess : exitFailed;
}

// A name not on the device gives exitFailed. Deleting asks first, and any answer but OK ends with
// exitFailed. The pass phrase is read only for changePasGroup, after any question.
int changeSelected(CommandContext& command, GroupChangeMode mode, const QString& name, const QString& newName = {}) {
    const auto position = positionOf(command, name);
    if (!position) return exitFailed;
    if (mode == GroupChangeMode::deleteGroup &&
        command.card.ui.showMessage(QStringLiteral("Удалить группу"), deleteQuestion(name), SharedText::buttonOk,
                                    SharedText::buttonCancel) != Interaction::answerOk)
        return exitFailed;
    SecretText passPhrase = mode == GroupChangeMode::changePasGroup ? readPassPhrase(command) : SecretText();
    return change(command, GroupChange{mode, *position, name, newName, std::move(passPhrase)});
}

}  // namespace

// No subcommand, or an unknown one, lists the groups. Missing arguments arrive as empty strings
// and are left to the checks.
int runGroupCommand(CommandContext& command, const QStringList& arguments, bool json) {
    const QString name = arguments.value(0, QStringLiteral("list"));
    const QString first = arguments.value(1);
    const QString second = arguments.value(2);
    if (name == QLatin1String("create"))
        return change(command, GroupChange{GroupChangeMode::createGroup, -1, {}, first, readPassPhrase(command)});
    if (name == QLatin1String("rename")) return changeSelected(command, GroupChangeMode::renameGroup, first, second);
    if (name == QLatin1String("delete")) return changeSelected(command, GroupChangeMode::deleteGroup, first);
    if (name == QLatin1String("pass-phrase")) return changeSelected(command, GroupChangeMode::changePasGroup, first);
    if (name == QLatin1String("request"))
        return exchange(command, GroupInvite{GroupInviteMode::createRequest, {}, readPassPhrase(command), {}});
    // An invitation for a request asks for no pass phrase.
    if (name == QLatin1String("invite"))
        return exchange(command, GroupInvite{GroupInviteMode::acceptRequest, first, {}, second});
    if (name == QLatin1String("accept"))
        return exchange(command, GroupInvite{GroupInviteMode::acceptInvite, first, readPassPhrase(command), second});
    return listGroups(command, json);
}
