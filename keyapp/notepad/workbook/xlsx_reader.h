// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <map>

#include "notepad/workbook/workbook_error.h"
#include "notepad/workbook/xlsx_text.h"

// One sheet as the file holds it: only the cells that are there. A blank cell (present, without a value) reads as
// empty text; numbers read as their decimal text, booleans as "TRUE" / "FALSE". Cells may hold secrets: the last
// holder of a cell's text wipes it.
class XlsxSheet {
public:
    explicit XlsxSheet(QString name = {}) : m_name(std::move(name)) {}
    ~XlsxSheet();
    XlsxSheet(const XlsxSheet&) = default;
    XlsxSheet(XlsxSheet&&) = default;
    XlsxSheet& operator=(const XlsxSheet&) = default;
    XlsxSheet& operator=(XlsxSheet&&) = default;

    const QString& name() const { return m_name; }
    // One past the last row that holds a cell; 0 for a sheet without cells.
    int rowCount() const;
    bool hasCell(int row, int column) const;
    // The cell's text; empty for a blank or absent cell.
    QString text(int row, int column) const;
    // The columns of the row that hold a cell, in order.
    QList<int> columns(int row) const;
    // False when the cell was there already (its text is replaced).
    bool setCell(int row, int column, QString text);

private:
    QString m_name;
    std::map<int, std::map<int, QString>> m_rows;
};

// "B3" for row 2, column 1.
QString cellName(int row, int column);

struct XlsxWorkbook {
    // Worksheets in the workbook's order; chart and other sheets without cells are left out.
    QList<XlsxSheet> sheets;
    // The document's custom properties that hold text, by name.
    QMap<QString, QString> customText;
};

// What a workbook may cost before it is refused: the reader never holds more than these allow, and its time grows
// with the bytes they let through, never faster. A notepad's workbook stays far below every one of them.
struct XlsxLimits {
    // The file itself; the directory of its parts is read whole before anything else.
    qint64 maxFileBytes = qint64(16) << 20;
    // Every part read, decompressed, all together.
    qint64 maxUnpackedBytes = qint64(16) << 20;
    // Entries of the archive.
    int maxParts = 10000;
    int maxSheets = 1000;
    // Row numbers per sheet.
    int maxRows = 100000;
    // Cells, shared strings, custom properties and relationships kept, over the whole workbook.
    qint64 maxCells = 200000;
    // XML elements read, over the whole workbook.
    qint64 maxElements = 1000000;
    // Elements inside one another in one part.
    int maxDepth = 64;
    // Attributes of one element.
    int maxAttributes = 64;
    // One tag, text, comment or instruction as the part spells it.
    int maxTokenBytes = 1 << 20;
    // Characters of one cell, shared string or custom property.
    int maxCellCharacters = xlsxCellTextLimit;
    // Characters of every text kept, over the whole workbook.
    qint64 maxTextCharacters = 1 << 20;
};

// Read an Office Open XML workbook (.xlsx). Throws WorkbookError with the text for the user when the file is not a
// workbook, is damaged, or passes a limit.
XlsxWorkbook readXlsxFile(const QString& path, const XlsxLimits& limits = {});
XlsxWorkbook readXlsxBytes(const QByteArray& bytes, const XlsxLimits& limits = {});
