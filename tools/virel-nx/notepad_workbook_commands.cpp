// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_workbook_commands.h"

#include "base/interaction.h"
#include "base/texts.h"
#include "exit_codes.h"
#include "notepad/notepad_flows.h"
#include "notepad/workbook/notepad_workbook.h"
#include "result_output.h"
#include "terminal_interaction.h"

namespace {

using SharedText::buttonOk;
using SharedText::titleError;
using SharedText::titleWarning;

// Only the answerOk answer, the "Да" button, counts as a yes; any other answer counts as a no.
bool confirmed(Interaction& ui, const QString& question) {
    return ui.showMessage(titleWarning, question, QStringLiteral("Да"), QStringLiteral("Нет")) == Interaction::answerOk;
}

}  // namespace

int exportNotepad(CardContext& card, const QString& path, bool force, FILE* results) {
    // The output is checked before the device is opened, so a refused path ends the command with
    // its exit code before any secret is asked.
    auto chosen = ResultOutput::to(path, force);
    if (const int* refused = std::get_if<int>(&chosen)) return *refused;
    ResultOutput& output = std::get<ResultOutput>(chosen);
    const std::unique_ptr<Notepad> notepad = NotepadOpen(card);
    if (!notepad) return exitFailed;
    // The working file is made only after the notepad opened, and the workbook is written there,
    // not at the target.
    const auto working = output.workingFile();
    if (!working) return exitFailed;
    try {
        exportWorkbook(*notepad, *working);
    } catch (const WorkbookError& failure) {
        card.ui.showMessage(titleError, failure.text(), buttonOk);
        return exitFailed;
    }
    // The success note is shown only once the result is in place or fully copied.
    if (!output.finish(results)) return exitFailed;
    card.ui.showSnackBar(QStringLiteral("Блокнот успешно экспортирован в %1").arg(output.shownName()));
    return exitSuccess;
}

std::optional<QList<NotepadTable>> readImportedWorkbook(const QString& path) {
    try {
        return importWorkbook(path);
    } catch (const WorkbookError& failure) {
        printError(titleError + QStringLiteral(": ") + failure.text());
        return std::nullopt;
    }
}

int importNotepad(CardContext& card, QList<NotepadTable> tables) {
    const std::unique_ptr<Notepad> notepad = NotepadOpen(card);
    if (!notepad) return exitFailed;
    // The question is built before the tables are moved: a device holding 3 tables and a file
    // holding 5 read "(3)" and "(5)".
    const QString question =
        QStringLiteral(
            "Таблицы Блокнота на носителе (%1) будут заменены таблицами из файла (%2) и сохранены на "
            "носитель. Продолжить?")
            .arg(notepad->tables.size())
            .arg(tables.size());
    // The tables are replaced in memory first so that the overflow check below measures the
    // notepad that would be saved.
    notepad->tables = std::move(tables);
    // Asked before the yes: a notepad the device cannot hold is not offered for saving.
    if (const auto overflow = storedCopyOverflow(*notepad)) {
        card.ui.showMessage(titleError, *overflow, buttonOk);
        return exitFailed;
    }
    if (!confirmed(card.ui, question)) return exitFailed;
    // The notepad is marked modified only after the yes, right before SaveNotepad.
    notepad->modified = true;
    return SaveNotepad(card, *notepad) ? exitSuccess : exitFailed;
}
