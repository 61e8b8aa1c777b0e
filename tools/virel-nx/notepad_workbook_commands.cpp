#include "notepad_workbook_commands.h"

#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/user_action.h"
#include "commands.h"
#include "notepad/notepad_flows.h"
#include "notepad/workbook/notepad_workbook.h"

namespace {

using SharedText::buttonOk;
using SharedText::titleError;
using SharedText::titleWarning;

bool confirmed(Interaction& ui, const QString& question) {
    return ui.showMessage(titleWarning, question, QStringLiteral("Да"), QStringLiteral("Нет")) == Interaction::answerOk;
}

}  // namespace

int exportNotepad(CardContext& card, const QString& path, bool force) {
    if (!force && !mayReplaceFile(card.ui, path)) return exitFailed;
    const std::unique_ptr<Notepad> notepad = NotepadOpen(card);
    if (!notepad) return exitFailed;
    try {
        exportWorkbook(*notepad, path);
    } catch (const WorkbookError& failure) {
        card.ui.showMessage(titleError, failure.text(), buttonOk);
        return exitFailed;
    }
    card.ui.showSnackBar(QStringLiteral("Блокнот успешно экспортирован"));
    return exitSuccess;
}

int importNotepad(CardContext& card, const QString& path) {
    QList<NotepadTable> tables;
    try {
        tables = importWorkbook(path);
    } catch (const WorkbookError& failure) {
        card.ui.showMessage(titleError, failure.text(), buttonOk);
        return exitFailed;
    }
    const std::unique_ptr<Notepad> notepad = NotepadOpen(card);
    if (!notepad) return exitFailed;
    const QString question =
        QStringLiteral(
            "Таблицы Блокнота на носителе (%1) будут заменены таблицами из файла (%2) и сохранены на "
            "носитель. Продолжить?")
            .arg(notepad->tables.size())
            .arg(tables.size());
    if (!confirmed(card.ui, question)) return exitFailed;
    notepad->tables = std::move(tables);
    notepad->modified = true;
    return SaveNotepad(card, *notepad) ? exitSuccess : exitFailed;
}
