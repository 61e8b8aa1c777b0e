// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <filesystem>
#include <set>

#include "base/secret_text.h"
#include "base/texts.h"
#include "base/visible_text.h"
#include "notepad/workbook/xlsx_writer.h"

namespace {

constexpr int rowsPerRecord = 5;
constexpr int sheetNameLimit = 31;
const QString forbiddenInSheetNames = QStringLiteral("[]:*?/\\");

// A table whose sheet could not carry its name keeps it in a custom property named after the sheet; a sheet that
// the user renames afterwards takes the new name instead. Property values hold at most 255 characters, so a long
// name is kept in pieces: the first under the plain key, the next ones under the key with " #2", " #3", ….
const QString originalNameKey = QStringLiteral("VIREL NX table: ");
constexpr int propertyTextLimit = 255;

QString pieceKey(const QString& sheetName, int piece) {
    return originalNameKey + sheetName + (piece == 0 ? QString() : QStringLiteral(" #%1").arg(piece + 1));
}

// Cut to at most limit UTF-16 units without splitting a surrogate pair.
QString cutTo(const QString& text, int limit) {
    if (text.size() <= limit) return text;
    return text.left(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
}

QString validSheetName(const QString& tableName) {
    QString name = tableName;
    for (QChar& character : name) {
        if (forbiddenInSheetNames.contains(character) || character.category() == QChar::Other_Control ||
            character.unicode() >= 0xFFFE)
            character = QLatin1Char('_');
    }
    name = cutTo(name, sheetNameLimit);
    if (name.startsWith(QLatin1Char('\''))) name[0] = QLatin1Char('_');
    if (name.endsWith(QLatin1Char('\''))) name[name.size() - 1] = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("Таблица") : name;
}

struct CellStyles {
    XlsxWriter::Style title;
    XlsxWriter::Style names;
    XlsxWriter::Style types;
    XlsxWriter::Style values;
};

CellStyles addCellStyles(XlsxWriter& writer) {
    XlsxCellStyle style;
    style.fontName = QStringLiteral("Calibri");
    style.wrapped = true;
    CellStyles styles{};
    styles.values = writer.addStyle(style);
    style.italic = true;
    styles.types = writer.addStyle(style);
    style.italic = false;
    style.bold = true;
    styles.names = writer.addStyle(style);
    style.centred = true;
    style.fontColour = 0x0000FF;
    styles.title = writer.addStyle(style);
    return styles;
}

void writeRecord(XlsxWriter& writer, XlsxWriter::Sheet sheet, int row, const NotepadRecord& record,
                 const CellStyles& styles) {
    const QString title = record.fields.isEmpty() ? QString() : record.fields.first().value;
    const int columns = record.fields.size() - 1;
    // A merge needs two cells at least; a title over one column or none stands alone.
    if (columns > 1)
        writer.writeMergedText(sheet, row, 0, columns - 1, title, styles.title);
    else
        writer.writeText(sheet, row, 0, title, styles.title);
    for (int column = 0; column < columns; ++column) {
        const NotepadRecordField& field = record.fields.at(column + 1);
        writer.writeText(sheet, row + 1, column, field.name, styles.names);
        writer.writeText(sheet, row + 2, column, columnTypeLabel(field.type), styles.types);
        writer.writeText(sheet, row + 3, column, field.value, styles.values);
    }
}

void writeWorkbook(const Notepad& notepad, const QString& path) {
    XlsxWriter writer(path);
    const CellStyles styles = addCellStyles(writer);
    const QStringList sheetNames = sheetNamesFor(notepad.tables);
    for (int index = 0; index < notepad.tables.size(); ++index) {
        const NotepadTable& table = notepad.tables.at(index);
        const QString& sheetName = sheetNames.at(index);
        const XlsxWriter::Sheet sheet = writer.addSheet(sheetName);
        for (int record = 0; record < table.records.size(); ++record)
            writeRecord(writer, sheet, record * rowsPerRecord, table.records.at(record), styles);
        if (sheetName == table.name) continue;
        for (int start = 0, piece = 0; start < table.name.size(); ++piece) {
            const QString text = cutTo(table.name.mid(start), propertyTextLimit);
            writer.setCustomText(pieceKey(sheetName, piece), text);
            start += text.size();
        }
    }
    writer.finish();
}

QString originalTableName(const XlsxWorkbook& workbook, const QString& sheetName) {
    QString name;
    for (int piece = 0;; ++piece) {
        const auto text = workbook.customText.find(pieceKey(sheetName, piece));
        if (text == workbook.customText.end()) break;
        name += *text;
    }
    return name.isEmpty() ? sheetName : name;
}

std::optional<NotepadColumnType> typeFromLabel(const QString& label) {
    for (const auto type : {NotepadColumnType::TypeText, NotepadColumnType::TypeURL, NotepadColumnType::TypeSecret}) {
        if (label == columnTypeLabel(type)) return type;
    }
    return std::nullopt;
}

// Table names and record titles are lines of the notepad's lists.
void refuseUnfitName(const QString& name, const QString& where) {
    const QString problem = nameProblem(name);
    if (!problem.isEmpty())
        throw WorkbookError(where + QStringLiteral(": ") + problem.at(0).toLower() + problem.mid(1));
}

// The block of five rows from row. The title row alone makes a record of one field: the rows below it may be absent.
NotepadRecord readRecord(const XlsxSheet& sheet, int row) {
    if (!sheet.hasCell(row, 0)) throw WorkbookError(QStringLiteral("Ошибка заголовка записи"));
    refuseUnfitName(sheet.text(row, 0),
                    QStringLiteral("Название записи в ячейке %1 листа «%2»").arg(cellName(row, 0), sheet.name()));
    NotepadRecord record;
    record.fields.append(
        NotepadRecordField(SharedText::titleFieldName, sheet.text(row, 0), NotepadColumnType::TypeText));
    // The columns that hold a cell in one of the three rows: a workbook's few cells may lie far apart.
    std::set<int> columns;
    for (int offset = 1; offset <= 3; ++offset) {
        const QList<int> present = sheet.columns(row + offset);
        columns.insert(present.begin(), present.end());
    }
    for (const int column : columns) {
        const QString name = sheet.text(row + 1, column);
        const QString label = sheet.text(row + 2, column);
        const QString value = sheet.text(row + 3, column);
        if (name.isEmpty() && label.isEmpty() && value.isEmpty()) continue;
        // A field may have an empty name, as the export writes it, as long as its type says it is a field.
        if (label.isEmpty())
            throw WorkbookError(name.isEmpty() ? QStringLiteral("Не задано название поля")
                                               : QStringLiteral("Не задан тип поля"));
        const auto type = typeFromLabel(label);
        if (!type) throw WorkbookError(QStringLiteral("Неверный тип поля"));
        record.fields.append(NotepadRecordField(name, value, *type));
    }
    return record;
}

// The notepad's own length checks, so that a workbook that could never be saved is refused before anything else.
void refuseWhatCannotBeSaved(const QList<NotepadTable>& tables) {
    Notepad notepad;
    notepad.tables = tables;
    try {
        QByteArray encoding = notepad.toArrayInt();
        wipe(encoding);
    } catch (const NotepadTooLong& tooLong) {
        throw WorkbookError(QStringLiteral("Книга Excel не помещается в Блокнот: ") + tooLong.detail());
    }
}

}  // namespace

QStringList sheetNamesFor(const QList<NotepadTable>& tables) {
    QStringList names;
    QSet<QString> taken;
    for (const NotepadTable& table : tables) {
        const QString valid = validSheetName(table.name);
        QString name = valid;
        for (int number = 2; taken.contains(name.toCaseFolded()); ++number) {
            const QString suffix = QStringLiteral(" (%1)").arg(number);
            name = cutTo(valid, sheetNameLimit - suffix.size()) + suffix;
        }
        taken.insert(name.toCaseFolded());
        names.append(name);
    }
    return names;
}

void exportWorkbook(const Notepad& notepad, const QString& path) {
    if (notepad.tables.isEmpty()) throw WorkbookError(QStringLiteral("В Блокноте нет таблиц: экспортировать нечего"));
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw WorkbookError(QStringLiteral("Ошибка создания папки: ") + target.absolutePath());
    QTemporaryDir working(target.absolutePath() + QStringLiteral("/.virelnx-XXXXXX"));
    if (!working.isValid()) throw WorkbookError(SharedText::fileCreationError + working.errorString());
    const QString workingPath = working.filePath(target.fileName());
    writeWorkbook(notepad, workingPath);
    // The workbook holds the secret fields' values as they are: for its owner's eyes only.
    if (!QFile::setPermissions(workingPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw WorkbookError(SharedText::fileCreationError + QStringLiteral("права доступа не установлены"));
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(workingPath).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), error);
    if (error) throw WorkbookError(SharedText::fileCreationError + QString::fromStdString(error.message()));
}

QList<NotepadTable> importWorkbook(const QString& path) { return tablesFromWorkbook(readXlsxFile(path)); }

QList<NotepadTable> tablesFromWorkbook(const XlsxWorkbook& workbook) {
    // Nothing to import would be the notepad emptied whole.
    if (workbook.sheets.isEmpty())
        throw WorkbookError(QStringLiteral("В книге Excel нет ни одного листа с таблицей: импортировать нечего"));
    QList<NotepadTable> tables;
    for (const XlsxSheet& sheet : workbook.sheets) {
        NotepadTable table;
        table.name = originalTableName(workbook, sheet.name());
        refuseUnfitName(table.name, QStringLiteral("Имя таблицы листа «%1»").arg(sheet.name()));
        for (int row = 0; row < sheet.rowCount(); row += rowsPerRecord) table.records.append(readRecord(sheet, row));
        tables.append(std::move(table));
    }
    refuseWhatCannotBeSaved(tables);
    return tables;
}
