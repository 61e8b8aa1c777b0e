// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/card_context.h"
#include "notepad/notepad.h"

// The notepad page's menu entries "Экспорт Блокнота" and "Импорт Блокнота". Both talk to the user through
// context.ui and pick files through context.platform only.

// Asks again for the secret that opens the notepad (the PIN or the notepad password, as its policy says), then for
// where to save the workbook (the dialog asks before it replaces a file), and writes it. A cancelled prompt or
// dialog does nothing; a failure is shown. True when the workbook was written.
bool callExportNote(CardContext& context, const Notepad& notepad);

// Lets the user pick a workbook and puts its tables in place of the notepad's, setting `modified`: they reach the
// device with the next save. A workbook that could not be saved into the notepad's device is refused like a damaged
// one. A failure is shown and leaves the notepad as it was. True when the tables were
// replaced (the page then shows the table list); false also when no file was picked.
bool callImportNote(CardContext& context, Notepad& notepad);
