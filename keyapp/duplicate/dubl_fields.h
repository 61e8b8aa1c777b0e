// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// The step the backup dialog runs.
enum class DublMode { createRequest, acceptRequest, acceptDubl };

// One entry of the duplicate page or the backup dialog: its label (also its hint), its limit, whether it is masked
// and what an empty entry is told.
struct DublField {
    QString label;
    int maxLength;
    bool masked;
    QString missing;
};

namespace DublFields {
// The duplicate page, in order.
extern const DublField sourcePuk;
extern const DublField sourcePin;
extern const DublField targetPuk;
extern const DublField targetPin;
// The backup dialog.
extern const DublField pin;
extern const DublField puk;
extern const DublField passPhrase;
extern const DublField request;
}  // namespace DublFields

// The fields the backup dialog shows in the mode, in order.
QList<DublField> dublDialogFields(DublMode mode);
QString dublDialogTitle(DublMode mode);
