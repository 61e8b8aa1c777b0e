// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <cstdio>
#include <optional>

#include "base/card_context.h"
#include "notepad/notepad.h"

// `notepad export FILE`: opens the device's notepad and writes it as a workbook into FILE, or the stream FILE names
// (- for results). An existing FILE is replaced only with force.
int exportNotepad(CardContext& card, const QString& path, bool force, FILE* results);

// `notepad import FILE`, first step: the workbook at path read and checked whole, before any token is looked at or a
// secret asked. Nothing when it is refused; the reason is printed.
std::optional<QList<NotepadTable>> readImportedWorkbook(const QString& path);

// Then: opens the device's notepad and, when the tables fit into its slot and after the user's yes, replaces its
// tables with them and saves it to the device.
int importNotepad(CardContext& card, QList<NotepadTable> tables);
