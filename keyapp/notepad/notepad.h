// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

class ReaderConnection;

// The notepad: named tables of records of typed fields, kept in the device's own memory. Every length of its byte
// encoding is two bytes, big-endian.

enum class NotepadColumnType { TypeText = 1, TypeURL = 2, TypeSecret = 3 };

// "Текст", "Ссылка", "Скрытое".
QString columnTypeLabel(NotepadColumnType type);
int columnTypeCode(NotepadColumnType type);
// Nothing for a code other than 1, 2 or 3.
std::optional<NotepadColumnType> columnTypeFromCode(int code);

enum class NotepadPolicyMode { ModePolicyPIN, ModePolicyNote };
// Why the record screen is open.
enum class NotepadRecordMode { ModeRecCreate, ModeRecEdit };

// A part of the notepad whose encoding would need a length above 65535 bytes: what() is what a save tells the user,
// detail() names the part alone ("таблица «Почта» занимает больше 65535 байт").
class NotepadTooLong : public std::runtime_error {
public:
    explicit NotepadTooLong(const QString& detail);

    const QString& detail() const { return m_detail; }

private:
    QString m_detail;
};

struct NotepadRecordField {
    QString name;
    QString value;
    NotepadColumnType type = NotepadColumnType::TypeText;

    NotepadRecordField() = default;
    NotepadRecordField(QString fieldName, QString fieldValue, NotepadColumnType fieldType);
    // The value may be a secret: the last holder of its text wipes it.
    ~NotepadRecordField();
    NotepadRecordField(const NotepadRecordField&) = default;
    NotepadRecordField(NotepadRecordField&&) = default;
    NotepadRecordField& operator=(const NotepadRecordField&) = default;
    NotepadRecordField& operator=(NotepadRecordField&&) = default;
    bool operator==(const NotepadRecordField&) const = default;

    bool isNotEmpty() const;
    // Throws NotepadTooLong.
    QByteArray toArrayInt() const;
    // Given exactly the field's bytes; the bytes used, 0 when rejected (name and value are then empty).
    int fromArrayInt(std::span<const uint8_t> bytes);

    // {"field_name", "field_value", "field_type"}: the template's stored form.
    QJsonObject toJson() const;
    // False, leaving the field as it was, unless all three keys are there and the type is 1, 2 or 3.
    bool fromJson(const QJsonObject& json);
};

struct NotepadRecord {
    // The first field is the record's title.
    QList<NotepadRecordField> fields;

    bool operator==(const NotepadRecord&) const = default;
    bool isEmpty() const;
    QByteArray toArrayInt() const;
    // Given the bytes from the record's start to the end of the buffer; the bytes used, 0 when rejected.
    int fromArrayInt(std::span<const uint8_t> bytes);
};

struct NotepadTable {
    QString name;
    QList<NotepadRecord> records;

    bool operator==(const NotepadTable&) const = default;
    bool isEmpty() const { return records.isEmpty(); }
    QByteArray toArrayInt() const;
    int fromArrayInt(std::span<const uint8_t> bytes);
};

// Where the current stored copy lies: 30 bytes at the start of the device's notepad area.
struct NotepadHeader {
    static constexpr int size = 30;

    int currentSlot = 0;  // 0 nothing stored yet, else the slot (1 or 2) holding the current copy
    int firstSlotOffset = 0;
    int secondSlotOffset = 0;
    uint32_t crc = 0;  // CRC-32 of the first five bytes

    // The 30 bytes; recomputes crc first.
    QByteArray toArrayInt();
    // False with fewer than 9 bytes.
    bool fromArray(const QByteArray& bytes);
    bool checkCrc() const;
};

// A stored copy starts with its tag and its 16-bit length, then the compressed encoding.
inline constexpr int storedCopyPrefix = 3;
// The device's notepad policy code for a notepad opened with the PIN (any other: the notepad password).
inline constexpr int policyPinCode = 1;

// Result codes of the storage operations besides the reader client's own.
namespace NotepadResult {
inline constexpr int64_t ok = 0;
inline constexpr int64_t noInformation = 101;
inline constexpr int64_t damaged = 1001;
inline constexpr int64_t tooLarge = 1002;
inline constexpr int64_t copyDoesNotFit = 1003;
inline constexpr int64_t areaTooSmall = -1;
}  // namespace NotepadResult

// The document. Owns its tables, records and fields; the screens edit them in place. The storage operations do
// not connect or disconnect: the caller has connected the device and presented the secret that opens the notepad.
class Notepad {
public:
    NotepadHeader header;
    QList<NotepadTable> tables;
    bool modified = false;
    NotepadPolicyMode policy = NotepadPolicyMode::ModePolicyPIN;
    int64_t cardVer = 0;
    int slotSize = 0;
    // Serial number of the device the notepad was read from: it is saved to that device only.
    QString cardSerial;

    bool isEmpty() const { return tables.isEmpty(); }

    // Throws NotepadTooLong when a text, field, record, table or the whole passes 65535 bytes, as soon as it does:
    // however large the notepad, the encoding never grows much past that.
    QByteArray toArrayInt() const;
    // Replaces the tables; false (and no tables) when the bytes are not a notepad. Bytes past its end are ignored.
    bool fromArrayInt(const QByteArray& bytes);
    // What a slot holds: 0xF1, the compressed length, the bzip2-compressed encoding. Throws NotepadTooLong.
    QByteArray storedCopy() const;

    // noteInfo: the device's notepad size and policy code as readerGetNoteInf answers them.
    int64_t InitNote(const QList<int>& noteInfo);
    int64_t ReadNote(ReaderConnection& reader, const QList<int>& noteInfo);
    // Writes into the slot that is not current on the device, then switches the header to it: a failure at any
    // point leaves the device's previous copy current. Throws NotepadTooLong.
    int64_t WriteNote(ReaderConnection& reader);
    // Appends the device's current stored copy, still compressed (with any unused slot bytes that the first
    // 256-byte read took along); nothing for a device that never stored a notepad.
    int64_t DublNoteGet(QByteArray& bytes, ReaderConnection& client);
    // Writes such a copy into the device as its only notepad.
    int64_t DublNoteSet(const QByteArray& bytes, ReaderConnection& client);
};
