// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_input.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <iterator>

#include "base/plural.h"
#include "base/texts.h"
#include "base/visible_text.h"
#include "card_utils/group_list.h"

namespace {

const QString dataMissing = QStringLiteral("Необходимо ввести данные");
const QString dataNotHex = QStringLiteral("Допустимы только шестнадцатеричные цифры");
// The limit messages are built once from the same constants the fields use as their maximum
// length, so both stay in step.
const QString tooLong = QStringLiteral("Не более ") + countedNoun(groupEntryMaxLength, Nouns::charactersGenitive);
const QString dataTooLong = QStringLiteral("Не более ") + countedNoun(groupDataMaxLength, Nouns::charactersGenitive);
// Each byte is two hexadecimal digits, so the message asks for twice invitationSize digits.
const QString invitationWrongLength =
    QStringLiteral("Приглашение состоит из %1 шестнадцатеричных цифр").arg(2 * invitationSize);

constexpr char16_t randomAlphabet[] = u"AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890";
// std::size counts the literal's terminating zero, hence the minus one: 26 letter pairs plus 10
// digits leave 62 characters.
constexpr int randomAlphabetSize = std::size(randomAlphabet) - 1;
constexpr int randomStringLength = 10;

// A name: empty, longer than the field takes (a command line has no field to stop it), or not fit for a list line.
QString entryProblem(const QString& entry, const QString& missing) {
    if (entry.isEmpty()) return missing;
    // The order matters: a 31-character name reports the length limit, and nameProblem only sees
    // names that fit.
    return entry.size() > groupEntryMaxLength ? tooLong : nameProblem(entry);
}

QString entryProblem(const SecretText& entry, const QString& missing) {
    if (entry.isEmpty()) return missing;
    // A pass phrase is checked only for emptiness and length, since it never appears as a list
    // line.
    return entry.length() > groupEntryMaxLength ? tooLong : QString();
}

QString dataProblem(const QString& data, bool invitation) {
    if (data.isEmpty()) return dataMissing;
    // The length limit applies to the raw paste, surrounding white space included, before
    // pastedGroupData trims it.
    if (data.size() > groupDataMaxLength) return dataTooLong;
    const std::optional<QString> pasted = pastedGroupData(data);
    if (!pasted) return dataNotHex;
    // fromHex skips the spaces and tabs allowed between pairs, so "0A 1B" counts as 2 bytes
    // against invitationSize.
    if (invitation && QByteArray::fromHex(pasted->toLatin1()).size() != invitationSize) return invitationWrongLength;
    return {};
}

}  // namespace

// Only the entries a mode shows get a problem. deleteGroup has nothing to check and returns
// all-empty problems.
GroupEntryProblems checkGroupChange(GroupChangeMode mode, const QString& name, const SecretText& passPhrase) {
    GroupEntryProblems problems;
    switch (mode) {
        case GroupChangeMode::createGroup:
            // The missing-entry text joins the shared prefix with the field's own label, so it
            // names the entry the user sees.
            problems.name = entryProblem(name, SharedText::mustEnterPrefix + GroupText::groupName);
            problems.passPhrase = entryProblem(passPhrase, SharedText::passPhraseMissing);
            break;
        case GroupChangeMode::renameGroup:
            problems.name = entryProblem(name, SharedText::mustEnterPrefix + GroupText::newGroupName);
            break;
        case GroupChangeMode::changePasGroup:
            problems.passPhrase = entryProblem(passPhrase, SharedText::passPhraseMissing);
            break;
        case GroupChangeMode::deleteGroup:
            break;
    }
    return problems;
}

// createRequest needs only the pass phrase, and acceptRequest only the pasted request.
// acceptInvite needs all three, and its data must decode to exactly invitationSize bytes.
GroupEntryProblems checkGroupInvite(GroupInviteMode mode, const QString& name, const SecretText& passPhrase,
                                    const QString& data) {
    GroupEntryProblems problems;
    switch (mode) {
        case GroupInviteMode::createRequest:
            problems.passPhrase = entryProblem(passPhrase, SharedText::passPhraseMissing);
            break;
        case GroupInviteMode::acceptRequest:
            problems.data = dataProblem(data, false);
            break;
        case GroupInviteMode::acceptInvite:
            problems.name = entryProblem(name, QStringLiteral("Необходимо ввести имя группы"));
            problems.passPhrase = entryProblem(passPhrase, SharedText::passPhraseMissing);
            problems.data = dataProblem(data, true);
            break;
    }
    return problems;
}

std::optional<QString> pastedGroupData(const QString& text) {
    // The pattern is anchored and needs at least one pair. Spaces or tabs may separate pairs but
    // never split one: "0a1B 2c" matches, while "0a1" (odd) and "0a\n1b" (inner line break) do
    // not.
    static const QRegularExpression hexPairs(QStringLiteral("^[0-9A-Fa-f]{2}(?:[ \\t]*[0-9A-Fa-f]{2})*$"));
    const QString trimmed = text.trimmed();
    if (!hexPairs.match(trimmed).hasMatch()) return std::nullopt;
    // Only the ends are trimmed. Inner spaces stay in the returned text.
    return trimmed;
}

QString getRandomString() {
    QString text;
    text.reserve(randomStringLength);
    for (int index = 0; index < randomStringLength; ++index)
        text.append(QChar(randomAlphabet[QRandomGenerator::system()->bounded(randomAlphabetSize)]));
    return text;
}
