#include "notepad_edits.h"

bool applyRecordResult(Notepad& notepad, int tableIndex, NotepadRecordMode mode, int recordIndex,
                       const std::optional<NotepadRecord>& result) {
    if (tableIndex < 0 || tableIndex >= notepad.tables.size()) return false;
    QList<NotepadRecord>& records = notepad.tables[tableIndex].records;
    const bool editing = mode == NotepadRecordMode::ModeRecEdit;
    if (editing && (recordIndex < 0 || recordIndex >= records.size())) return false;
    if (!result) {
        // Only the record screen's delete closes without a result, and only for a record that exists.
        if (!editing) return false;
        records.removeAt(recordIndex);
    } else if (result->isEmpty()) {
        return false;
    } else if (editing) {
        records[recordIndex] = *result;
    } else {
        records.append(*result);
    }
    notepad.modified = true;
    return true;
}
