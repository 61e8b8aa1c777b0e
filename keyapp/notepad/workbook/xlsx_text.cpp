#include "xlsx_text.h"

#include <optional>

namespace {

bool outsideXml(char16_t character) {
    return (character < 0x20 && character != u'\t' && character != u'\n') || character == 0xFFFE || character == 0xFFFF;
}

bool isHexDigit(QChar character) {
    return character.isDigit() || (character.toLower() >= QLatin1Char('a') && character.toLower() <= QLatin1Char('f'));
}

// The character spelled as _xHHHH_ at index, if one is.
std::optional<char16_t> spelledAt(const QString& text, int index) {
    if (index + 6 >= text.size() || text.at(index) != QLatin1Char('_') || text.at(index + 1) != QLatin1Char('x') ||
        text.at(index + 6) != QLatin1Char('_'))
        return std::nullopt;
    for (int digit = index + 2; digit < index + 6; ++digit) {
        if (!isHexDigit(text.at(digit))) return std::nullopt;
    }
    return static_cast<char16_t>(QStringView(text).mid(index + 2, 4).toUInt(nullptr, 16));
}

}  // namespace

QString escapeXlsxText(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (int index = 0; index < text.size(); ++index) {
        const char16_t character = text.at(index).unicode();
        if (outsideXml(character) || spelledAt(text, index))
            escaped += QStringLiteral("_x%1_").arg(QString::number(character, 16).toUpper().rightJustified(4, u'0'));
        else
            escaped += text.at(index);
    }
    return escaped;
}

QString unescapeXlsxText(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (int index = 0; index < text.size(); ++index) {
        if (const auto character = spelledAt(text, index)) {
            result += QChar(*character);
            index += 6;
        } else {
            result += text.at(index);
        }
    }
    return result;
}
