// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Workbooks built part by part, for what the writer never produces: other programs' ways, damage and bombs.
using XlsxParts = QList<QPair<QString, QByteArray>>;

enum class Packing { deflated, stored };

// The parts zipped into an archive.
QByteArray zipParts(const XlsxParts& parts, Packing packing = Packing::deflated);

// A workbook with one worksheet "Лист1" holding sheetData (the <sheetData> element's content) and, when not empty,
// a shared strings part holding sharedItems (<si> elements).
XlsxParts oneSheetParts(const QByteArray& sheetData, const QByteArray& sharedItems = {});
