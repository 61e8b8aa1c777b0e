// SPDX-License-Identifier: GPL-3.0-or-later
// The notepad's byte encoding: tag, two-byte length, content, depth first. Decoders trust no declared length: each
// is checked against the bytes they were given before anything is read under it.
#include <zlib.h>

#include <QTextCodec>

#include "base/plural.h"
#include "base/secret_text.h"
#include "notepad.h"
#include "parse_enc_file/byte_utils.h"

namespace {

constexpr uint8_t notepadTag = 0xF2;
constexpr uint8_t tableTag = 0xF3;
constexpr uint8_t recordTag = 0xF5;
// One tag byte followed by a two-byte length. 5 is used below for the same three bytes plus a
// second two-byte length.
constexpr int tagAndLength = 3;
constexpr int lengthSize = 2;
// The largest value a two-byte length holds.
constexpr qsizetype maxLength = 0xFFFF;

// Names a part of the notepad in the message of a length that does not fit.
struct Place {
    std::optional<QString> table;
    // Holds the value of the record's first field, which serves as the record's label in messages.
    std::optional<QString> record;
};

// Cut to 40 characters so that a long name cannot swamp the message.
QString quoted(const QString& text) { return QStringLiteral("«") + text.left(40) + QStringLiteral("»"); }

QString describe(const QString& part, const Place& place) {
    QString text = part;
    if (place.record) text += QStringLiteral(" записи ") + quoted(*place.record);
    if (place.table) text += QStringLiteral(" таблицы ") + quoted(*place.table);
    return text;
}

void checkLength(qsizetype length, const QString& what) {
    // Exactly 65535 bytes still passes. One byte more throws, and encodePart then wipes the
    // partial buffer.
    if (length > maxLength)
        throw NotepadTooLong(
            QStringLiteral("%1 занимает больше %2").arg(what, countedNoun(maxLength, Nouns::bytesGenitive)));
}

void appendLength(QByteArray& out, qsizetype length) { out += Int16ToArray(static_cast<int>(length)); }

// A part's length goes before its content: two bytes held open, filled in once the content is written.
int openLength(QByteArray& out) {
    // Two zero bytes stand in for the length. The returned offset is where the content starts, and
    // closeLength measures from it.
    out += Int16ToArray(0);
    return out.size();
}

void closeLength(QByteArray& out, int contentStart) {
    // The stored length excludes its own two bytes. For example, if content starts at 5 and out
    // grows to 15, the value 10 goes into bytes 3 and 4.
    const QByteArray length = Int16ToArray(static_cast<int>(out.size() - contentStart));
    out[contentStart - lengthSize] = length[0];
    out[contentStart - lengthSize + 1] = length[1];
}

// Every part is written straight into the buffer of the whole: values leave no intermediate copies behind.
void encodeField(QByteArray& out, const NotepadRecordField& field, const Place& place) {
    const QByteArray name = field.name.toUtf8();
    QByteArray value = field.value.toUtf8();
    const int start = out.size();
    // A field has no tag of its own. It starts with its type code, and its frame length comes from
    // the record's openLength.
    out += static_cast<char>(columnTypeCode(field.type));
    // A name or value past 65535 bytes would wrap in its two-byte length. The whole field then
    // exceeds maxLength, so checkLength below throws before the result can be used.
    appendLength(out, name.size());
    out += name;
    appendLength(out, value.size());
    out += value;
    // The UTF-8 copy of the value is wiped as soon as it has been appended.
    wipe(value);
    checkLength(out.size() - start, describe(QStringLiteral("поле ") + quoted(field.name), place));
}

void encodeRecord(QByteArray& out, const NotepadRecord& record, Place place) {
    place.record = record.fields.isEmpty() ? QString() : record.fields.first().value;
    // The table part alone is passed here, so the record's label is not repeated after "запись
    // «…»".
    const QString described = describe(QStringLiteral("запись ") + quoted(*place.record), {place.table, {}});
    out += static_cast<char>(recordTag);
    const int content = openLength(out);
    for (const NotepadRecordField& field : record.fields) {
        const int encoded = openLength(out);
        encodeField(out, field, place);
        closeLength(out, encoded);
        // The length is checked after each field, so an oversized record throws as soon as it
        // passes the limit, naming that record.
        checkLength(out.size() - content, described);
    }
    closeLength(out, content);
}

void encodeTable(QByteArray& out, const NotepadTable& table) {
    const Place place{table.name, std::nullopt};
    const QByteArray name = table.name.toUtf8();
    const QString described = QStringLiteral("таблица ") + quoted(table.name);
    out += static_cast<char>(tableTag);
    const int content = openLength(out);
    // A table's content opens with its name length and name. It is checked before any records, so
    // a name alone that is too long is named as the table's fault.
    appendLength(out, name.size());
    out += name;
    checkLength(out.size() - content, described);
    for (const NotepadRecord& record : table.records) {
        encodeRecord(out, record, place);
        checkLength(out.size() - content, described);
    }
    closeLength(out, content);
}

// The encoding of one part in a buffer of its own, wiped when the part does not fit.
template <typename Part, typename Encode>
QByteArray encodePart(const Part& part, Encode encode) {
    // On any throw, the partial encoding is wiped and then rethrown. On success the caller owns
    // the buffer.
    QByteArray out;
    try {
        encode(out, part);
    } catch (...) {
        wipe(out);
        throw;
    }
    return out;
}

// Big-endian. The caller must already know that `at + 1` is inside `bytes`.
int readLength(std::span<const uint8_t> bytes, size_t at) { return bytes[at] << 8 | bytes[at + 1]; }

// Nothing when the bytes are not valid UTF-8.
std::optional<QString> decodeText(std::span<const uint8_t> bytes) {
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    // A leading byte order mark is part of the text, not a header to drop.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = utf8->toUnicode(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), &state);
    // remainingChars counts an incomplete multi-byte sequence at the end, so truncated text is
    // refused as well as invalid bytes.
    if (state.invalidChars > 0 || state.remainingChars > 0) return std::nullopt;
    return text;
}

}  // namespace

NotepadTooLong::NotepadTooLong(const QString& detail)
    : std::runtime_error((QStringLiteral("Блокнот не может быть сохранён: ") + detail +
                          QStringLiteral(". Сократите данные и сохраните снова."))
                             .toStdString()),
      m_detail(detail) {}

QByteArray NotepadRecordField::toArrayInt() const {
    return encodePart(*this, [](QByteArray& out, const NotepadRecordField& field) { encodeField(out, field, {}); });
}

// `bytes` must be exactly one field. Name and value are cleared first, so a refusal leaves them
// empty, while the type changes only on success. For example, name "ab" and value "c" need
// 1+2+2+2+1 = 8 bytes, and 8 is returned.
int NotepadRecordField::fromArrayInt(std::span<const uint8_t> bytes) {
    name.clear();
    value.clear();
    const size_t given = bytes.size();
    if (given < tagAndLength) return 0;
    const auto decodedType = columnTypeFromCode(bytes[0]);
    if (!decodedType) return 0;
    const size_t nameLength = readLength(bytes, 1);
    // Makes sure the value's two length bytes lie within the input before they are read.
    if (tagAndLength + nameLength + lengthSize > given) return 0;
    const size_t valueLength = readLength(bytes, tagAndLength + nameLength);
    // Exact equality: both missing and trailing bytes make the field invalid.
    if (5 + nameLength + valueLength != given) return 0;
    auto decodedName = decodeText(bytes.subspan(tagAndLength, nameLength));
    auto decodedValue = decodeText(bytes.subspan(5 + nameLength, valueLength));
    if (!decodedName || !decodedValue) return 0;
    name = std::move(*decodedName);
    value = std::move(*decodedValue);
    type = *decodedType;
    return static_cast<int>(given);
}

QByteArray NotepadRecord::toArrayInt() const {
    return encodePart(*this, [](QByteArray& out, const NotepadRecord& record) { encodeRecord(out, record, {}); });
}

int NotepadRecord::fromArrayInt(std::span<const uint8_t> bytes) {
    fields.clear();
    if (bytes.size() < tagAndLength || bytes[0] != recordTag) return 0;
    // `end` counts the tag and length too, so the returned value is the number of bytes the caller
    // advances by.
    const size_t end = tagAndLength + readLength(bytes, 1);
    if (end > bytes.size()) return 0;
    for (size_t at = tagAndLength; at < end;) {
        NotepadRecordField field;
        // Both the frame's length bytes and the declared field must lie before the record's end.
        // Any failure clears the fields decoded so far.
        const bool fits = at + lengthSize <= end && at + lengthSize + readLength(bytes, at) <= end;
        // The field is given exactly its frame's bytes, which fromArrayInt requires.
        if (!fits || field.fromArrayInt(bytes.subspan(at + lengthSize, readLength(bytes, at))) == 0) {
            fields.clear();
            return 0;
        }
        at += lengthSize + readLength(bytes, at);
        fields.append(std::move(field));
    }
    return static_cast<int>(end);
}

QByteArray NotepadTable::toArrayInt() const { return encodePart(*this, encodeTable); }

int NotepadTable::fromArrayInt(std::span<const uint8_t> bytes) {
    // Clears whatever was decoded before the failure, so a refused table leaves no partial name or
    // records.
    const auto reject = [this] {
        name.clear();
        records.clear();
        return 0;
    };
    name.clear();
    records.clear();
    if (bytes.size() < tagAndLength || bytes[0] != tableTag) return 0;
    const size_t length = readLength(bytes, 1);
    const size_t end = tagAndLength + length;
    // The content must at least hold the name's two length bytes.
    if (length < lengthSize || end > bytes.size()) return 0;
    const size_t nameLength = readLength(bytes, tagAndLength);
    // 5 is the tag, the table length and the name length. The name must end within the table.
    if (5 + nameLength > end) return 0;
    auto decodedName = decodeText(bytes.subspan(5, nameLength));
    if (!decodedName) return 0;
    name = std::move(*decodedName);
    size_t at = 5 + nameLength;
    while (at < end) {
        NotepadRecord record;
        // The record sees only the rest of this table's content, so it cannot claim bytes beyond
        // the table.
        const int used = record.fromArrayInt(bytes.subspan(at, end - at));
        if (used == 0) return reject();
        records.append(std::move(record));
        at += static_cast<size_t>(used);
    }
    return at == end ? static_cast<int>(end) : reject();
}

QByteArray Notepad::toArrayInt() const {
    return encodePart(*this, [](QByteArray& out, const Notepad& notepad) {
        // Room for the largest notepad the device takes: a buffer that grew would leave its old storage behind.
        out.reserve(tagAndLength + maxLength);
        out += static_cast<char>(notepadTag);
        const int content = openLength(out);
        for (const NotepadTable& table : notepad.tables) {
            encodeTable(out, table);
            // The whole notepad is checked after each table, so the first table that pushes it
            // past the limit raises the error.
            checkLength(out.size() - content, QStringLiteral("Блокнот целиком"));
        }
        closeLength(out, content);
    });
}

bool Notepad::fromArrayInt(const QByteArray& encoded) {
    tables.clear();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(encoded.constData()),
                                         static_cast<size_t>(encoded.size()));
    if (bytes.size() < tagAndLength || bytes[0] != notepadTag) return false;
    // Bytes after the declared end are never read.
    const size_t end = tagAndLength + readLength(bytes, 1);
    if (end > bytes.size()) return false;
    size_t at = tagAndLength;
    while (at < end) {
        NotepadTable table;
        const int used = table.fromArrayInt(bytes.subspan(at, end - at));
        // One undecodable table refuses the whole notepad, and no partial table list is kept.
        if (used == 0) {
            tables.clear();
            return false;
        }
        tables.append(std::move(table));
        at += static_cast<size_t>(used);
    }
    return true;
}

QByteArray NotepadHeader::toArrayInt() {
    // Byte 0 holds the low byte of currentSlot, bytes 1–4 the two offsets, and bytes 5–8 a
    // big-endian zlib CRC-32 over bytes 0–4. Bytes past 9 stay zero. The `crc` member is
    // overwritten as a side effect.
    QByteArray out(size, '\0');
    out[0] = static_cast<char>(currentSlot & 0xFF);
    CopyArray(out, Int16ToArray(firstSlotOffset), 1);
    CopyArray(out, Int16ToArray(secondSlotOffset), 3);
    crc = static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(out.constData()), 5));
    for (int at = 0; at < 4; ++at) out[5 + at] = static_cast<char>(crc >> (24 - 8 * at) & 0xFF);
    return out;
}

bool NotepadHeader::fromArray(const QByteArray& bytes) {
    // At least 9 bytes are required. The fields are taken as read, without checking the CRC;
    // checkCrc does that.
    if (bytes.size() < 9) return false;
    const auto byte = [&bytes](int at) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])); };
    currentSlot = static_cast<int>(byte(0));
    firstSlotOffset = static_cast<int>(byte(1) << 8 | byte(2));
    secondSlotOffset = static_cast<int>(byte(3) << 8 | byte(4));
    crc = byte(5) << 24 | byte(6) << 16 | byte(7) << 8 | byte(8);
    return true;
}

bool NotepadHeader::checkCrc() const {
    // Rebuilding on a copy leaves this header's read `crc` intact for the comparison.
    NotepadHeader rebuilt = *this;
    rebuilt.toArrayInt();
    return rebuilt.crc == crc;
}
