// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

#include "reader_connection/reader_connection.h"

// The reader client keeps its cached secrets to itself; tests read and plant them through its worker copy.
inline QString cachedPin(const ReaderConnection& reader) { return reader.toJson().value("cached_pas").toString(); }

inline QString cachedNotePassword(const ReaderConnection& reader) {
    return reader.toJson().value("cached_note_pas").toString();
}

// As if the PIN had been verified on the device with that serial number.
inline void plantCachedPin(ReaderConnection& reader, const QString& pin, const QString& serialNumber) {
    QJsonObject state = reader.toJson();
    state.insert("cached_pas", pin);
    state.insert("last_cached_card_sn", serialNumber);
    reader.fromJson(state);
}
