// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the workbook reader as an .xlsx file and what it reads to the notepad import. Besides
// crashes and sanitizer findings, a refusal must come as WorkbookError and nothing read may pass the limits given.
#include <cstdlib>

#include "notepad/workbook/notepad_workbook.h"
#include "notepad/workbook/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small enough that the seeds of each hostile kind pass the limit they aim at, and an input stays quick.
    XlsxLimits limits;
    limits.maxUnpackedBytes = 1 << 20;
    limits.maxParts = 100;
    limits.maxSheets = 20;
    limits.maxRows = 1000;
    limits.maxCells = 5000;
    limits.maxElements = 20000;
    limits.maxTokenBytes = 64 << 10;
    limits.maxTextCharacters = 64 << 10;
    try {
        const XlsxWorkbook workbook =
            readXlsxBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size)), limits);
        if (workbook.sheets.size() > limits.maxSheets) std::abort();
        for (const XlsxSheet& sheet : workbook.sheets) {
            if (sheet.rowCount() > limits.maxRows) std::abort();
        }
        tablesFromWorkbook(workbook);
    } catch (const WorkbookError&) {
    }
    return 0;
}
