// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_workbook_flows.h"

#include "base/interaction.h"
#include "base/platform_services.h"
#include "base/texts.h"
#include "card_utils/connection_flow.h"
#include "card_utils/user_action.h"
#include "notepad/notepad_flows.h"
#include "notepad/workbook/notepad_workbook.h"

namespace {

void showFailure(Interaction& ui, const WorkbookError& failure) {
    ui.showMessage(SharedText::titleError, failure.text(), SharedText::buttonOk);
}

}  // namespace

bool callExportNote(CardContext& context, const Notepad& notepad) {
    // The secret asked for follows the notepad's policy: the notepad password under
    // ModePolicyNote, the PIN under any other policy.
    const PasMode secret =
        notepad.policy == NotepadPolicyMode::ModePolicyNote ? PasMode::ModePasNote : PasMode::ModePIN;
    if (!showPinValidate(context, false, secret, true)) return false;
    const auto path = context.platform.chooseSaveFile(SharedText::notepadExport, workbookFileName);
    // A cancelled dialog (no path) and a declined replacement both end here with no message and no
    // file written.
    if (!path || !mayReplaceFile(context.ui, *path)) return false;
    context.ui.openProgress(SharedText::operationInProgress);
    try {
        exportWorkbook(notepad, *path);
    } catch (const WorkbookError& failure) {
        // The progress indicator is closed on both paths, before the failure message or the
        // snackbar is shown.
        context.ui.closeProgress();
        showFailure(context.ui, failure);
        return false;
    }
    context.ui.closeProgress();
    context.ui.showSnackBar(QStringLiteral("Блокнот успешно экспортирован"));
    return true;
}

bool callImportNote(CardContext& context, Notepad& notepad) {
    const auto path = context.platform.chooseOpenFile(SharedText::notepadImport);
    if (!path) return false;
    context.ui.openProgress(SharedText::operationInProgress);
    // The import works on a copy, so a refused workbook or an overflow leaves the caller's notepad
    // and its modified flag untouched.
    Notepad imported = notepad;
    try {
        imported.tables = importWorkbook(*path);
        // Turning the overflow text into a WorkbookError sends it down the same path as a damaged
        // workbook.
        if (const auto overflow = storedCopyOverflow(imported)) throw WorkbookError(*overflow);
    } catch (const WorkbookError& failure) {
        context.ui.closeProgress();
        showFailure(context.ui, failure);
        return false;
    }
    // The tables are moved in and the notepad marked modified only after every check has passed.
    notepad.tables = std::move(imported.tables);
    notepad.modified = true;
    context.ui.closeProgress();
    context.ui.showSnackBar(QStringLiteral("Блокнот успешно импортирован"));
    return true;
}
