// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "notepad/workbook/workbook_error.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// How a written cell looks.
struct XlsxCellStyle {
    QString fontName;
    bool bold = false;
    bool italic = false;
    bool centred = false;
    bool wrapped = false;
    // 0xRRGGBB; none keeps the automatic colour.
    std::optional<uint32_t> fontColour;
};

// Writes an Office Open XML workbook to a file, cell by cell. The file is complete only after finish(); every
// failure throws WorkbookError with the text for the user.
class XlsxWriter {
public:
    using Sheet = lxw_worksheet*;
    using Style = lxw_format*;

    explicit XlsxWriter(const QString& path);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    Style addStyle(const XlsxCellStyle& style);
    // The name must be a valid sheet name not yet taken.
    Sheet addSheet(const QString& name);
    void writeText(Sheet sheet, int row, int column, const QString& text, Style style);
    // The text in the first cell of the row's columns firstColumn … lastColumn, merged into one.
    void writeMergedText(Sheet sheet, int row, int firstColumn, int lastColumn, const QString& text, Style style);
    void setCustomText(const QString& name, const QString& value);
    void finish();

private:
    lxw_workbook* m_workbook;
};
