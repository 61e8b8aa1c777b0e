#pragma once

#include <QString>

#include "base/card_context.h"

// `notepad export FILE`: opens the device's notepad and writes it as a workbook. An existing FILE is replaced only
// with force or the user's yes.
int exportNotepad(CardContext& card, const QString& path, bool force);

// `notepad import FILE`: checks the whole workbook first, then opens the device's notepad and, after the user's yes,
// replaces its tables with the workbook's and saves it to the device.
int importNotepad(CardContext& card, const QString& path);
