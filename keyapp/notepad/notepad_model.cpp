// SPDX-License-Identifier: GPL-3.0-or-later
#include <QJsonValue>

#include "base/secret_text.h"
#include "notepad.h"

namespace {

// toJson writes and fromJson reads these same three keys, so renaming one changes the stored form
// on both sides at once.
const QString fieldNameKey = QStringLiteral("field_name");
const QString fieldValueKey = QStringLiteral("field_value");
const QString fieldTypeKey = QStringLiteral("field_type");

}  // namespace

// A value outside the three listed enumerators, such as one cast from an arbitrary int, falls
// through the switch and gets an empty label.
QString columnTypeLabel(NotepadColumnType type) {
    switch (type) {
        case NotepadColumnType::TypeText:
            return QStringLiteral("Текст");
        case NotepadColumnType::TypeURL:
            return QStringLiteral("Ссылка");
        case NotepadColumnType::TypeSecret:
            return QStringLiteral("Скрытое");
    }
    return {};
}

// The code is the enumerator's underlying integer, which is what a field stores under its type
// key.
int columnTypeCode(NotepadColumnType type) { return static_cast<int>(type); }

// Inverts columnTypeCode by trying each of the three known types in turn; any other code yields
// nullopt, and fromJson then rejects the field.
std::optional<NotepadColumnType> columnTypeFromCode(int code) {
    for (NotepadColumnType type :
         {NotepadColumnType::TypeText, NotepadColumnType::TypeURL, NotepadColumnType::TypeSecret}) {
        if (columnTypeCode(type) == code) return type;
    }
    return std::nullopt;
}

NotepadRecordField::NotepadRecordField(QString fieldName, QString fieldValue, NotepadColumnType fieldType)
    : name(std::move(fieldName)), value(std::move(fieldValue)), type(fieldType) {}

NotepadRecordField::~NotepadRecordField() { wipe(value); }

// A field with a name but a blank value still counts as filled.
bool NotepadRecordField::isNotEmpty() const { return !name.isEmpty() || !value.isEmpty(); }

QJsonObject NotepadRecordField::toJson() const {
    return {{fieldNameKey, name}, {fieldValueKey, value}, {fieldTypeKey, columnTypeCode(type)}};
}

// The field is assigned only after every check passes, so a missing or wrongly typed key or an
// unknown code returns false and leaves the field as it was.
bool NotepadRecordField::fromJson(const QJsonObject& json) {
    const QJsonValue storedName = json.value(fieldNameKey);
    const QJsonValue storedValue = json.value(fieldValueKey);
    const QJsonValue storedType = json.value(fieldTypeKey);
    if (!storedName.isString() || !storedValue.isString() || !storedType.isDouble()) return false;
    // JSON numbers arrive as doubles: 1.0 passes the integer test and becomes code 1, while 1.5
    // fails it because it truncates to 1.
    const double code = storedType.toDouble();
    const auto decodedType = code == static_cast<int>(code) ? columnTypeFromCode(static_cast<int>(code)) : std::nullopt;
    if (!decodedType) return false;
    name = storedName.toString();
    value = storedValue.toString();
    type = *decodedType;
    return true;
}

// none_of over an empty range is true, so a record with no fields counts as empty.
bool NotepadRecord::isEmpty() const {
    return std::none_of(fields.begin(), fields.end(),
                        [](const NotepadRecordField& field) { return field.isNotEmpty(); });
}
