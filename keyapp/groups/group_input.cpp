#include "group_input.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <iterator>

#include "base/plural.h"
#include "base/texts.h"

namespace {

const QString dataMissing = QStringLiteral("Необходимо ввести данные");
const QString dataNotHex = QStringLiteral("Допустимы только шестнадцатеричные цифры");
const QString tooLong = QStringLiteral("Не более ") + countedNoun(groupEntryMaxLength, Nouns::charactersGenitive);

constexpr char16_t randomAlphabet[] = u"AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890";
constexpr int randomAlphabetSize = std::size(randomAlphabet) - 1;
constexpr int randomStringLength = 10;

// Empty, or longer than the field takes (a command line has no field to stop it).
QString entryProblem(const QString& entry, const QString& missing) {
    if (entry.isEmpty()) return missing;
    return entry.size() > groupEntryMaxLength ? tooLong : QString();
}

QString entryProblem(const SecretText& entry, const QString& missing) {
    if (entry.isEmpty()) return missing;
    return entry.length() > groupEntryMaxLength ? tooLong : QString();
}

QString dataProblem(const QString& data) {
    if (data.isEmpty()) return dataMissing;
    return pastedGroupData(data) ? QString() : dataNotHex;
}

}  // namespace

GroupEntryProblems checkGroupChange(GroupChangeMode mode, const QString& name, const SecretText& passPhrase) {
    GroupEntryProblems problems;
    switch (mode) {
        case GroupChangeMode::createGroup:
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

GroupEntryProblems checkGroupInvite(GroupInviteMode mode, const QString& name, const SecretText& passPhrase,
                                    const QString& data) {
    GroupEntryProblems problems;
    switch (mode) {
        case GroupInviteMode::createRequest:
            problems.passPhrase = entryProblem(passPhrase, SharedText::passPhraseMissing);
            break;
        case GroupInviteMode::acceptRequest:
            problems.data = dataProblem(data);
            break;
        case GroupInviteMode::acceptInvite:
            problems.name = entryProblem(name, QStringLiteral("Необходимо ввести имя группы"));
            problems.passPhrase = entryProblem(passPhrase, SharedText::passPhraseMissing);
            problems.data = dataProblem(data);
            break;
    }
    return problems;
}

std::optional<QString> pastedGroupData(const QString& text) {
    static const QRegularExpression hexPairs(QStringLiteral("^[0-9A-Fa-f]{2}(?:[ \\t]*[0-9A-Fa-f]{2})*$"));
    const QString trimmed = text.trimmed();
    if (!hexPairs.match(trimmed).hasMatch()) return std::nullopt;
    return trimmed;
}

QString getRandomString() {
    QString text;
    text.reserve(randomStringLength);
    for (int index = 0; index < randomStringLength; ++index)
        text.append(QChar(randomAlphabet[QRandomGenerator::system()->bounded(randomAlphabetSize)]));
    return text;
}
