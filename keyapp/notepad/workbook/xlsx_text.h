// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Characters a cell holds at most.
inline constexpr int xlsxCellTextLimit = 32767;
// The most characters one character takes in the spelling below.
inline constexpr int xlsxLongestSpelling = 7;

// The format's spelling of texts in XML: a character XML cannot hold (NUL, carriage return, other control
// characters, U+FFFE, U+FFFF) as _xHHHH_, and a "_" that would read as the start of such a spelling as _x005F_.
QString escapeXlsxText(const QString& text);
QString unescapeXlsxText(const QString& text);

// Stands in the text for an ill-formed UTF-8 sequence of the file: a noncharacter (U+FDD0), which XML lets through
// and no text of a workbook holds.
inline constexpr char16_t xlsxInvalidUtf8 = 0xFDD0;

// A part's bytes as the XML parser is to read them: each ill-formed UTF-8 sequence replaced by xlsxInvalidUtf8, so
// that the text it lands in is refused with its place named instead of the whole part. Fed a chunk at a time; a
// sequence that a chunk's end cuts waits for the next. A part in UTF-16 (a byte order mark) passes as it is.
class XlsxUtf8Marking {
public:
    QByteArray mark(const QByteArray& chunk);
    // The part's end: what still waits is ill-formed.
    QByteArray finish();

private:
    QByteArray m_waiting;
    bool m_started = false;
    bool m_utf16 = false;
};

// What makes a text of the file unfit to keep: an ill-formed UTF-8 sequence, or half of a surrogate pair (spelled
// _xD800_). Empty when nothing.
QString xlsxTextProblem(const QString& text);
