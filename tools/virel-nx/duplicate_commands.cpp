// SPDX-License-Identifier: GPL-3.0-or-later
#include "duplicate_commands.h"

#include <QList>
#include <chrono>
#include <optional>
#include <vector>

#include "base/plural.h"
#include "base/result_codes.h"
#include "base/secret_text.h"
#include "base/texts.h"
#include "card_utils/group_list.h"
#include "card_utils/user_action.h"
#include "commands.h"
#include "duplicate/dubl_actions.h"
#include "duplicate/dubl_fields.h"
#include "notepad/notepad.h"
#include "result_output.h"
#include "terminal_interaction.h"

namespace {

// An unattended wait looks for the device once a second, for two minutes: by the clock, since a look at a token
// that another program holds takes as long as the library waits for it.
constexpr int devicePollMs = 1000;
constexpr auto deviceWait = std::chrono::minutes(2);

QString flat(const QString& text) { return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// A person at the terminal presses Enter once the device is attached; a script's devices are polled for, and each
// new reason why they cannot be taken yet is told once.
// A wait that runs out is told as no token attached.
WaitForDevice terminalDeviceWait(bool answerYes, Pause pause, int64_t& failure) {
    return [answerYes, pause, &failure](const QString& text, const std::function<std::optional<QString>()>& problem) {
        if (!answerYes && hasTerminal())
            return askTerminal(flat(text) + QStringLiteral("\n[Enter: продолжить, Ctrl-D: отмена] ")).has_value();
        printNote(flat(text));
        QString told;
        for (const auto deadline = std::chrono::steady_clock::now() + deviceWait;
             std::chrono::steady_clock::now() < deadline; pause(devicePollMs)) {
            const std::optional<QString> reason = problem();
            if (!reason) return true;
            if (*reason != told) printNote(flat(*reason).trimmed());
            told = *reason;
        }
        printError(QStringLiteral("virel-nx: за 2 минуты не подключено ровно одно подходящее устройство ВИРЕЛ"));
        failure = ResultCode::noDevice;
        return false;
    };
}

// The file of the command line stands in for both pickers; nothing else of the platform is needed.
class CommandLineFile : public PlatformServices {
public:
    explicit CommandLineFile(QString file) : m_file(std::move(file)) {}

    void setWakeLock(bool) override {}
    std::optional<QString> chooseOpenFile(const QString&) override { return m_file; }
    std::optional<QString> chooseSaveFile(const QString&, const QString&) override { return m_file; }
    std::optional<QString> chooseDirectory(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> shareFile(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> viewFile(const QString&) override { return std::nullopt; }
    void openUrl(const QString&) override {}

private:
    QString m_file;
};

// The secrets a command reads.
class Secrets {
public:
    // Reads the field's value; false, with the field's message, when it is missing or too long, or when the source
    // refused the line.
    bool read(SecretSource& source, const DublField& field) {
        std::optional<SecretText> line = source.read(field.label + QStringLiteral(": "));
        if (secretRefused()) return false;
        m_values.push_back(std::move(line).value_or(SecretText()));
        const SecretText& value = m_values.back();
        if (value.isEmpty()) printError(field.missing);
        if (value.length() > field.maxLength)
            printError(QStringLiteral("%1: не более %2")
                           .arg(field.label, countedNoun(field.maxLength, Nouns::charactersGenitive)));
        return !value.isEmpty() && value.length() <= field.maxLength;
    }
    const SecretText& at(size_t index) const { return m_values.at(index); }

private:
    std::vector<SecretText> m_values;
};

// Every step names the device it took, before anything is sent to it.
void namingDevice(DublRole role, const QString& serial) {
    switch (role) {
        case DublRole::Request:
            printNote(QStringLiteral("Устройство ВИРЕЛ %1: на нём создаётся запрос на резервирование").arg(serial));
            break;
        case DublRole::Source:
            printNote(QStringLiteral("Устройство ВИРЕЛ %1: основное, с него снимается копия").arg(serial));
            break;
        case DublRole::Target:
            printNote(
                QStringLiteral("Устройство ВИРЕЛ %1: его данные удаляются, в него записывается копия").arg(serial));
            break;
    }
}

// The flows of one command; the kind of failure that ended them is the command's.
struct CommandFlows {
    CommandFlows(DublCommandContext& command, PlatformServices& platform)
        : command(command),
          flows{command.ui,
                platform,
                command.messenger,
                groups,
                NotepadCopy{
                    [](QByteArray& bytes, ReaderConnection& client) { return Notepad().DublNoteGet(bytes, client); },
                    [](const QByteArray& bytes, ReaderConnection& client) {
                        return Notepad().DublNoteSet(bytes, client);
                    }},
                {},
                terminalDeviceWait(command.answerYes, waitKeepingUiAlive, command.lastReportedFailure),
                waitKeepingUiAlive,
                command.serial,
                command.targetSerial,
                namingDevice} {}
    ~CommandFlows() {
        if (flows.lastReportedFailure != 0) command.lastReportedFailure = flows.lastReportedFailure;
    }
    CommandFlows(const CommandFlows&) = delete;
    CommandFlows& operator=(const CommandFlows&) = delete;

    DublCommandContext& command;
    QList<GroupRecord> groups;
    DublContext flows;
};

int outcome(bool done) { return done ? exitSuccess : exitFailed; }

// The PUK, the PIN and the pass phrase of backup steps 2 and 3.
bool readBackupSecrets(DublCommandContext& command, Secrets& secrets) {
    return secrets.read(command.puk, DublFields::puk) && secrets.read(command.pin, DublFields::pin) &&
           secrets.read(command.passPhrase, DublFields::passPhrase);
}

}  // namespace

int duplicateDevice(DublCommandContext& command) {
    Secrets secrets;
    if (!secrets.read(command.puk, DublFields::sourcePuk) || !secrets.read(command.pin, DublFields::sourcePin) ||
        !secrets.read(command.targetPuk, DublFields::targetPuk) ||
        !secrets.read(command.targetPin, DublFields::targetPin))
        return exitFailed;
    CommandFlows run(command, command.ui);
    return outcome(DublCardButPress(run.flows, secrets.at(0), secrets.at(1), secrets.at(2), secrets.at(3)));
}

int backupRequest(DublCommandContext& command) {
    Secrets secrets;
    if (!secrets.read(command.pin, DublFields::pin) || !secrets.read(command.passPhrase, DublFields::passPhrase))
        return exitFailed;
    CommandFlows run(command, command.ui);
    // The request is printed, not put on a clipboard: the flow is the routine under the screen's step.
    try {
        const QString request = CreateDublRequest(run.flows, secrets.at(1), secrets.at(0));
        std::fprintf(command.results, "%s\n", request.toUtf8().constData());
        return exitSuccess;
    } catch (const DublFailure& failure) {
        command.ui.showMessage(SharedText::titleError, failure.text(), SharedText::buttonOk);
    } catch (const std::exception& failure) {
        command.ui.showMessage(SharedText::titleError, exceptionText(failure), SharedText::buttonOk);
    }
    return exitFailed;
}

int backupSave(DublCommandContext& command, const QString& request, const QString& file, bool force) {
    auto chosen = ResultOutput::to(file, force);
    if (const int* refused = std::get_if<int>(&chosen)) return *refused;
    ResultOutput& output = std::get<ResultOutput>(chosen);
    Secrets secrets;
    if (!readBackupSecrets(command, secrets)) return exitFailed;
    const auto working = output.workingFile();
    if (!working) return exitFailed;
    CommandLineFile platform(*working);
    {
        CommandFlows run(command, platform);
        if (!callAcceptDublRequest(run.flows, secrets.at(2), request, secrets.at(0), secrets.at(1))) return exitFailed;
    }
    if (!output.finish(command.results)) return exitFailed;
    printNote(QStringLiteral("Резервная копия записана в %1").arg(output.shownName()));
    return exitSuccess;
}

int backupRestore(DublCommandContext& command, const QString& file) {
    Secrets secrets;
    if (!readBackupSecrets(command, secrets)) return exitFailed;
    CommandLineFile platform(file);
    CommandFlows run(command, platform);
    return outcome(callPerformDubl(run.flows, secrets.at(2), secrets.at(0), secrets.at(1)));
}
