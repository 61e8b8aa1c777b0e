// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Characters that move a terminal's cursor, change its state or reorder what it shows: the C0 and C1 controls and
// DEL, the zero-width and direction marks (U+200B–U+200F), the direction embeddings and overrides (U+202A–U+202E)
// and the direction isolates (U+2066–U+2069). Field values may hold them; names may not, and a terminal is shown
// them escaped.
bool isControlOrFormat(char16_t character);

// What is wrong with a name that a list shows on one line (a group, a table, a record's title): a control or format
// character, or nothing but spaces. Empty when nothing; an empty name is for the caller to refuse with its own text.
QString nameProblem(const QString& name);
