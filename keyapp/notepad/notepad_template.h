// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notepad.h"

class QSettings;

// The record a new record starts from, stored as one JSON text per field under "defNoteRecord". Without a stored
// template, or when any entry cannot be read, the built-in one: "Название", "Комментарий", "Ссылка" (a link) and
// "Скрытая информация" (hidden), all empty.
NotepadRecord getDefaultRecord(const QSettings& store);
// Stores the record's fields as the template, in order.
void setDefaultRecord(QSettings& store, const NotepadRecord& record);
