#pragma once

#include <QString>

// The format's spelling of texts in XML: a character XML cannot hold (NUL, carriage return, other control
// characters, U+FFFE, U+FFFF) as _xHHHH_, and a "_" that would read as the start of such a spelling as _x005F_.
QString escapeXlsxText(const QString& text);
QString unescapeXlsxText(const QString& text);
