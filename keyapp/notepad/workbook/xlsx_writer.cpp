// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsx_writer.h"

#include <xlsxwriter.h>

#include <QFile>

#include "base/plural.h"
#include "base/texts.h"
#include "notepad/workbook/xlsx_text.h"

namespace {

// Turns each libxlsxwriter status other than success into WorkbookError. The over-long string case
// names the cell limit, and all others carry the library's own message.
void check(lxw_error error) {
    if (error == LXW_NO_ERROR) return;
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        throw WorkbookError(QStringLiteral("Текст длиннее %1 не помещается в ячейку книги Excel")
                                .arg(countedNoun(xlsxCellTextLimit, Nouns::charactersGenitive)));
    throw WorkbookError(QStringLiteral("Ошибка записи книги Excel: ") + QString::fromUtf8(lxw_strerror(error)));
}

// A C string cannot carry a NUL, and a name would be cut there without a word.
QByteArray utf8(const QString& text) {
    // Names, font names and property names go through this. A NUL would end the C string early, so
    // it is refused instead.
    if (text.contains(QChar(u'\0')))
        throw WorkbookError(QStringLiteral("Имя с нулевым символом не записывается в книгу Excel"));
    return text.toUtf8();
}

// Only cell texts and property values get the _xHHHH_ spelling. Names are written as they are.
QByteArray escapedText(const QString& text) { return escapeXlsxText(text).toUtf8(); }

}  // namespace

// QFile::encodeName gives the file name in the local 8-bit form the C library expects.
// workbook_new returns null when it cannot start the workbook.
XlsxWriter::XlsxWriter(const QString& path) : m_workbook(workbook_new(QFile::encodeName(path).constData())) {
    if (!m_workbook) throw WorkbookError(SharedText::fileCreationError + path);
}

XlsxWriter::~XlsxWriter() {
    // A writer dropped before finish() still owns the workbook and frees it here without closing
    // it. After finish() the pointer is null.
    if (m_workbook) lxw_workbook_free(m_workbook);
}

XlsxWriter::Style XlsxWriter::addStyle(const XlsxCellStyle& style) {
    // The format belongs to the workbook and lives as long as it, so the returned Style stays
    // valid until the workbook is closed or freed.
    lxw_format* format = workbook_add_format(m_workbook);
    if (!format) throw WorkbookError(QStringLiteral("Ошибка записи книги Excel: нет памяти"));
    format_set_font_name(format, utf8(style.fontName).constData());
    if (style.bold) format_set_bold(format);
    if (style.italic) format_set_italic(format);
    if (style.centred) format_set_align(format, LXW_ALIGN_CENTER);
    if (style.wrapped) format_set_text_wrap(format);
    if (style.fontColour) format_set_font_color(format, *style.fontColour);
    return format;
}

XlsxWriter::Sheet XlsxWriter::addSheet(const QString& name) {
    const QByteArray utf8Name = utf8(name);
    // Checking the name first makes a bad or repeated name throw with the library's reason,
    // instead of ending in the null sheet handled below.
    check(workbook_validate_sheet_name(m_workbook, utf8Name.constData()));
    lxw_worksheet* sheet = workbook_add_worksheet(m_workbook, utf8Name.constData());
    if (!sheet) throw WorkbookError(QStringLiteral("Ошибка записи книги Excel: лист «%1» не создан").arg(name));
    return sheet;
}

void XlsxWriter::writeText(Sheet sheet, int row, int column, const QString& text, Style style) {
    // The column is narrowed to libxlsxwriter's column type. The text is passed spelled and in
    // UTF-8.
    check(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), escapedText(text).constData(), style));
}

void XlsxWriter::writeMergedText(Sheet sheet, int row, int firstColumn, int lastColumn, const QString& text,
                                 Style style) {
    // The merged range is within a single row, from firstColumn to lastColumn.
    check(worksheet_merge_range(sheet, row, static_cast<lxw_col_t>(firstColumn), row,
                                static_cast<lxw_col_t>(lastColumn), escapedText(text).constData(), style));
}

void XlsxWriter::setCustomText(const QString& name, const QString& value) {
    check(workbook_set_custom_property_string(m_workbook, utf8(name).constData(), escapedText(value).constData()));
}

void XlsxWriter::finish() {
    lxw_workbook* workbook = m_workbook;
    // Clearing first keeps the destructor from freeing the workbook a second time when check
    // throws.
    m_workbook = nullptr;  // closing frees it, whatever the outcome
    check(workbook_close(workbook));
}
