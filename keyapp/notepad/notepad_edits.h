// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "notepad.h"

// What the notepad page does with the result the record screen closed with, on the chosen table: a new record that
// is not empty is appended; an edited one that is not empty replaces the record at recordIndex; no result in
// editing removes that record; an empty record changes nothing. True when the table changed: `modified` is set.
bool applyRecordResult(Notepad& notepad, int tableIndex, NotepadRecordMode mode, int recordIndex,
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
