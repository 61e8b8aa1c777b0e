// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsx_text.h"

#include <optional>
#include <string_view>

#include "base/utf8.h"

namespace {

// Refuses control characters below 0x20 other than tab and line feed, so a carriage return is
// refused too, along with the two noncharacters U+FFFE and U+FFFF.
bool outsideXml(char16_t character) {
    return (character < 0x20 && character != u'\t' && character != u'\n') || character == 0xFFFE || character == 0xFFFF;
}

// Lowers the character before comparing, so both "a"–"f" and "A"–"F" pass.
bool isHexDigit(QChar character) {
    return character.isDigit() || (character.toLower() >= QLatin1Char('a') && character.toLower() <= QLatin1Char('f'));
}

// The character spelled as _xHHHH_ at index, if one is.
std::optional<char16_t> spelledAt(const QString& text, int index) {
    // Needs seven characters from index, "_", "x", four digits and "_". For "_x000D_" at index 0,
    // 0 + 6 is less than the size 7, so the checks go on.
    if (index + 6 >= text.size() || text.at(index) != QLatin1Char('_') || text.at(index + 1) != QLatin1Char('x') ||
        text.at(index + 6) != QLatin1Char('_'))
        return std::nullopt;
    for (int digit = index + 2; digit < index + 6; ++digit) {
        if (!isHexDigit(text.at(digit))) return std::nullopt;
    }
    // The four digits make one UTF-16 unit, so "_xD800_" yields a lone surrogate, which
    // xlsxTextProblem refuses later.
    return static_cast<char16_t>(QStringView(text).mid(index + 2, 4).toUInt(nullptr, 16));
}

}  // namespace

// A "_" that starts a valid spelling is itself spelled, so the text survives a round trip.
// "_x0041_" becomes "_x005F_x0041_", and unescaping reads "_x005F_" back as "_", then copies
// "x0041_" as it is. A carriage return, 13, becomes "_x000D_" through number, toUpper and
// rightJustified.
QString escapeXlsxText(const QString& text) {
    QString escaped;
    // The size is only a lower bound, since each spelled character adds six.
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
            // Together with the loop's own increment, this passes all seven characters of the
            // spelling.
            index += 6;
        } else {
            result += text.at(index);
        }
    }
    return result;
}

QByteArray XlsxUtf8Marking::mark(const QByteArray& chunk) {
    if (!m_started) {
        m_started = true;
        // Only the first chunk can carry the byte order mark, so the choice is made once for the
        // whole part.
        m_utf16 = chunk.startsWith("\xFF\xFE") || chunk.startsWith("\xFE\xFF");
    }
    if (m_utf16) return chunk;
    // Bytes held back from the previous chunk go first, so a sequence split between chunks is
    // judged whole.
    const QByteArray bytes = m_waiting + chunk;
    m_waiting.clear();
    QByteArray marked;
    marked.reserve(bytes.size());
    std::string_view rest(bytes.constData(), static_cast<size_t>(bytes.size()));
    while (!rest.empty()) {
        const int length = utf8SequenceLength(rest);
        // A negative length leaves the rest unjudged; it is kept until the next chunk or finish().
        if (length < 0) {
            m_waiting = QByteArray(rest.data(), static_cast<int>(rest.size()));
            break;
        }
        // A length of 0 replaces just one byte with the marker's UTF-8 and moves on, so the bytes
        // after it are judged afresh.
        if (length == 0) {
            marked += QString(QChar(xlsxInvalidUtf8)).toUtf8();
            rest.remove_prefix(1);
        } else {
            marked.append(rest.data(), length);
            rest.remove_prefix(static_cast<size_t>(length));
        }
    }
    return marked;
}

QByteArray XlsxUtf8Marking::finish() {
    // Whatever is still held back can no longer be completed, so it becomes one marker.
    if (m_waiting.isEmpty()) return {};
    m_waiting.clear();
    return QString(QChar(xlsxInvalidUtf8)).toUtf8();
}

QString xlsxTextProblem(const QString& text) {
    for (int index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        // The marker comes only from XlsxUtf8Marking, so finding it means the file's bytes were
        // ill-formed there.
        if (character.unicode() == xlsxInvalidUtf8) return QStringLiteral("текст не в кодировке UTF-8");
        const bool paired =
            character.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate();
        // A high surrogate followed by a low one is a whole character, so both units are passed
        // over; any other surrogate is half a pair.
        if (paired) {
            ++index;
        } else if (character.isSurrogate()) {
            return QStringLiteral("половина суррогатной пары в тексте");
        }
    }
    return {};
}
