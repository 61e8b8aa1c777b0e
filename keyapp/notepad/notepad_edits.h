#pragma once

#include <QString>
#include <optional>

#include "notepad.h"

// What the notepad's screens do to the document, apart from the widgets that ask for it.

// Applies what the record screen closed with to the record at `position` of the table (ignored when creating): a
// record that is not empty is appended or replaces it, an empty one changes nothing, and no result removes the
// edited record. True when the table changed.
bool applyRecordResult(NotepadTable& table, int position, NotepadRecordMode mode,
                       const std::optional<NotepadRecord>& result);

// The name the field dialog proposes for a record of `fieldCount` fields: "Поле №" and the next number.
QString proposedFieldName(int fieldCount);

// What the storage meter shows: the stored copy's size against the slot, or why the notepad cannot be stored.
struct StorageUse {
    int storedBytes = 0;
    int slotSize = 0;
    QString problem;

    // Past this share of the slot the meter warns.
    static constexpr double warningShare = 0.9;
    double share() const;
    bool warns() const;
    // "1 234 из 6 209 байт (20 %)", or the problem.
    QString text() const;
};

// The size of the stored copy of this encoding; runs on a worker, and wipes the encoding when done.
int storedCopySize(QByteArray& encoding);
