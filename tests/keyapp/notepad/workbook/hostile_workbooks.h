// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

// Workbooks made to cost a reader memory or time out of all proportion to their size, each of about `bytes` (the
// hostile part stored as it is), but for the one whose point is how far a small part unpacks.
struct HostileWorkbook {
    const char* name;
    QByteArray (*make)(qsizetype bytes);
};

// Every kind, in a fixed order.
const QList<HostileWorkbook>& hostileWorkbooks();
