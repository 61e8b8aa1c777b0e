// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include "notepad/notepad.h"
#include "notepad/workbook/workbook_error.h"
#include "notepad/workbook/xlsx_reader.h"

// The notepad as a spreadsheet workbook (.xlsx): one sheet per table, in table order; a block of five rows per
// record from row 5k: the title (the first field's value, merged over the columns below it), then the names, the
// type labels and the values of the other fields one per column, then an empty row. Every failure throws
// WorkbookError whose text() is what the user is to read.

// The file name the export proposes.
inline const QString workbookFileName = QStringLiteral("virelnx_note.xlsx");

// Writes the notepad's tables to path, creating missing folders; the file is readable by its owner only, since it
// holds the secret fields in the clear. The workbook is written beside its target and
// takes its place only when complete, so a failure leaves any file at path as it was; replacing an existing file is
// the caller's question to ask. A notepad without tables is refused: a workbook cannot be without sheets.
void exportWorkbook(const Notepad& notepad, const QString& path);

// The tables of the workbook at path, read and checked whole within the reader's limits; the caller puts them in
// place of the notepad's. A workbook without a sheet of cells, or whose tables could not be saved as a notepad (a
// text, field, record, table or the whole past 65535 bytes), is refused. Whether they fit the device's slot is
// storedCopyOverflow()'s question.
QList<NotepadTable> importWorkbook(const QString& path);

// The same from a workbook already read.
QList<NotepadTable> tablesFromWorkbook(const XlsxWorkbook& workbook);

// Sheet names for the tables, in order: the table's name where the format allows it, else made valid (at most 31
// characters, none of []:*?/\, no apostrophe at either end, not empty) and distinct regardless of case (" (2)", …).
QStringList sheetNamesFor(const QList<NotepadTable>& tables);
