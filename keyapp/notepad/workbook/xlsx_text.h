#pragma once

#include <QString>

// Characters a cell holds at most.
inline constexpr int xlsxCellTextLimit = 32767;
// The most characters one character takes in the spelling below.
inline constexpr int xlsxLongestSpelling = 7;

// The format's spelling of texts in XML: a character XML cannot hold (NUL, carriage return, other control
// characters, U+FFFE, U+FFFF) as _xHHHH_, and a "_" that would read as the start of such a spelling as _x005F_.
QString escapeXlsxText(const QString& text);
QString unescapeXlsxText(const QString& text);
