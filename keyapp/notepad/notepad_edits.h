#pragma once

#include <optional>

#include "notepad.h"

// What the notepad page does with the result the record screen closed with, on the chosen table: a new record that
// is not empty is appended; an edited one that is not empty replaces the record at recordIndex; no result in
// editing removes that record; an empty record changes nothing. True when the table changed: `modified` is set.
bool applyRecordResult(Notepad& notepad, int tableIndex, NotepadRecordMode mode, int recordIndex,
                       const std::optional<NotepadRecord>& result);
