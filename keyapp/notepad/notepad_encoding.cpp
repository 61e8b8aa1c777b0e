// The notepad's byte encoding: tag, two-byte length, content, depth first. Decoders trust no declared length: each
// is checked against the bytes they were given before anything is read under it.
#include <zlib.h>

#include <QTextCodec>

#include "base/plural.h"
#include "notepad.h"
#include "parse_enc_file/byte_utils.h"

namespace {

constexpr uint8_t notepadTag = 0xF2;
constexpr uint8_t tableTag = 0xF3;
constexpr uint8_t recordTag = 0xF5;
constexpr int tagAndLength = 3;
constexpr int lengthSize = 2;
constexpr qsizetype maxLength = 0xFFFF;

// Names a part of the notepad in the message of a length that does not fit.
struct Place {
    std::optional<QString> table;
    std::optional<QString> record;
};

QString quoted(const QString& text) { return QStringLiteral("«") + text.left(40) + QStringLiteral("»"); }

QString describe(const QString& part, const Place& place) {
    QString text = part;
    if (place.record) text += QStringLiteral(" записи ") + quoted(*place.record);
    if (place.table) text += QStringLiteral(" таблицы ") + quoted(*place.table);
    return text;
}

void checkLength(qsizetype length, const QString& what) {
    if (length > maxLength)
        throw NotepadTooLong(QStringLiteral("Блокнот не может быть сохранён: %1 занимает %2, больше 65535. "
                                            "Сократите данные и сохраните снова.")
                                 .arg(what, countedNoun(length, Nouns::bytes))
                                 .toStdString());
}

void appendLength(QByteArray& out, qsizetype length) { out += Int16ToArray(static_cast<int>(length)); }

void appendTagged(QByteArray& out, uint8_t tag, const QByteArray& content) {
    out += static_cast<char>(tag);
    appendLength(out, content.size());
    out += content;
}

QByteArray encodeField(const NotepadRecordField& field, const Place& place) {
    const QByteArray name = field.name.toUtf8();
    const QByteArray value = field.value.toUtf8();
    QByteArray out;
    out.reserve(5 + name.size() + value.size());
    out += static_cast<char>(columnTypeCode(field.type));
    appendLength(out, name.size());
    out += name;
    appendLength(out, value.size());
    out += value;
    checkLength(out.size(), describe(QStringLiteral("поле ") + quoted(field.name), place));
    return out;
}

QByteArray encodeRecord(const NotepadRecord& record, Place place) {
    place.record = record.fields.isEmpty() ? QString() : record.fields.first().value;
    QByteArray content;
    for (const NotepadRecordField& field : record.fields) {
        const QByteArray encoded = encodeField(field, place);
        appendLength(content, encoded.size());
        content += encoded;
    }
    checkLength(content.size(), describe(QStringLiteral("запись ") + quoted(*place.record), {place.table, {}}));
    QByteArray out;
    appendTagged(out, recordTag, content);
    return out;
}

QByteArray encodeTable(const NotepadTable& table) {
    const Place place{table.name, std::nullopt};
    const QByteArray name = table.name.toUtf8();
    QByteArray content;
    appendLength(content, name.size());
    content += name;
    for (const NotepadRecord& record : table.records) content += encodeRecord(record, place);
    checkLength(content.size(), QStringLiteral("таблица ") + quoted(table.name));
    QByteArray out;
    appendTagged(out, tableTag, content);
    return out;
}

int readLength(std::span<const uint8_t> bytes, size_t at) { return bytes[at] << 8 | bytes[at + 1]; }

// Nothing when the bytes are not valid UTF-8.
std::optional<QString> decodeText(std::span<const uint8_t> bytes) {
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    // A leading byte order mark is part of the text, not a header to drop.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = utf8->toUnicode(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) return std::nullopt;
    return text;
}

}  // namespace

QByteArray NotepadRecordField::toArrayInt() const { return encodeField(*this, {}); }

int NotepadRecordField::fromArrayInt(std::span<const uint8_t> bytes) {
    name.clear();
    value.clear();
    const size_t given = bytes.size();
    if (given < tagAndLength) return 0;
    const auto decodedType = columnTypeFromCode(bytes[0]);
    if (!decodedType) return 0;
    const size_t nameLength = readLength(bytes, 1);
    if (tagAndLength + nameLength + lengthSize > given) return 0;
    const size_t valueLength = readLength(bytes, tagAndLength + nameLength);
    if (5 + nameLength + valueLength != given) return 0;
    auto decodedName = decodeText(bytes.subspan(tagAndLength, nameLength));
    auto decodedValue = decodeText(bytes.subspan(5 + nameLength, valueLength));
    if (!decodedName || !decodedValue) return 0;
    name = std::move(*decodedName);
    value = std::move(*decodedValue);
    type = *decodedType;
    return static_cast<int>(given);
}

QByteArray NotepadRecord::toArrayInt() const { return encodeRecord(*this, {}); }

int NotepadRecord::fromArrayInt(std::span<const uint8_t> bytes) {
    fields.clear();
    if (bytes.size() < tagAndLength || bytes[0] != recordTag) return 0;
    const size_t end = tagAndLength + readLength(bytes, 1);
    if (end > bytes.size()) return 0;
    for (size_t at = tagAndLength; at < end;) {
        NotepadRecordField field;
        const bool fits = at + lengthSize <= end && at + lengthSize + readLength(bytes, at) <= end;
        if (!fits || field.fromArrayInt(bytes.subspan(at + lengthSize, readLength(bytes, at))) == 0) {
            fields.clear();
            return 0;
        }
        at += lengthSize + readLength(bytes, at);
        fields.append(std::move(field));
    }
    return static_cast<int>(end);
}

QByteArray NotepadTable::toArrayInt() const { return encodeTable(*this); }

int NotepadTable::fromArrayInt(std::span<const uint8_t> bytes) {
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
    if (length < lengthSize || end > bytes.size()) return 0;
    const size_t nameLength = readLength(bytes, tagAndLength);
    if (5 + nameLength > end) return 0;
    auto decodedName = decodeText(bytes.subspan(5, nameLength));
    if (!decodedName) return 0;
    name = std::move(*decodedName);
    size_t at = 5 + nameLength;
    while (at < end) {
        NotepadRecord record;
        const int used = record.fromArrayInt(bytes.subspan(at, end - at));
        if (used == 0) return reject();
        records.append(std::move(record));
        at += static_cast<size_t>(used);
    }
    return at == end ? static_cast<int>(end) : reject();
}

QByteArray Notepad::toArrayInt() const {
    QByteArray content;
    for (const NotepadTable& table : tables) content += encodeTable(table);
    checkLength(content.size(), QStringLiteral("Блокнот целиком"));
    QByteArray out;
    appendTagged(out, notepadTag, content);
    return out;
}

bool Notepad::fromArrayInt(const QByteArray& encoded) {
    tables.clear();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(encoded.constData()),
                                         static_cast<size_t>(encoded.size()));
    if (bytes.size() < tagAndLength || bytes[0] != notepadTag) return false;
    const size_t end = tagAndLength + readLength(bytes, 1);
    if (end > bytes.size()) return false;
    size_t at = tagAndLength;
    while (at < end) {
        NotepadTable table;
        const int used = table.fromArrayInt(bytes.subspan(at, end - at));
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
    QByteArray out(size, '\0');
    out[0] = static_cast<char>(currentSlot & 0xFF);
    CopyArray(out, Int16ToArray(firstSlotOffset), 1);
    CopyArray(out, Int16ToArray(secondSlotOffset), 3);
    crc = static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(out.constData()), 5));
    for (int at = 0; at < 4; ++at) out[5 + at] = static_cast<char>(crc >> (24 - 8 * at) & 0xFF);
    return out;
}

bool NotepadHeader::fromArray(const QByteArray& bytes) {
    if (bytes.size() < 9) return false;
    const auto byte = [&bytes](int at) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])); };
    currentSlot = static_cast<int>(byte(0));
    firstSlotOffset = static_cast<int>(byte(1) << 8 | byte(2));
    secondSlotOffset = static_cast<int>(byte(3) << 8 | byte(4));
    crc = byte(5) << 24 | byte(6) << 16 | byte(7) << 8 | byte(8);
    return true;
}

bool NotepadHeader::checkCrc() const {
    NotepadHeader rebuilt = *this;
    rebuilt.toArrayInt();
    return rebuilt.crc == crc;
}
