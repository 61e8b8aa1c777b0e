// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsx_reader.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "base/plural.h"
#include "base/secret_text.h"
#include "base/texts.h"
#include "notepad/workbook/xlsx_text.h"
#include "notepad/workbook/xml_markup_guard.h"

// Every cell's text is passed to wipe before the sheet goes, since the cells can hold secret
// fields in the clear.
XlsxSheet::~XlsxSheet() {
    for (auto& [row, cells] : m_rows) {
        for (auto& [column, text] : cells) wipe(text);
    }
}

// Bijective base 26, where there is no zero digit. Example: column 27, row 2 gives number 28, so
// (28-1)%26=1 is 'B'; then number = 27/26 = 1, and (1-1)%26=0 is 'A'. The result is "AB3".
QString cellName(int row, int column) {
    QString letters;
    for (int number = column + 1; number > 0; number = (number - 1) / 26)
        letters.prepend(QChar(u'A' + (number - 1) % 26));
    return letters + QString::number(row + 1);
}

// One past the key of the last entry in m_rows, so rows without cells below the last one still
// count. An empty sheet has zero rows.
int XlsxSheet::rowCount() const { return m_rows.empty() ? 0 : m_rows.rbegin()->first + 1; }

// This tells a present but empty cell from an absent one, which text() cannot, since both give an
// empty string there.
bool XlsxSheet::hasCell(int row, int column) const {
    const auto cells = m_rows.find(row);
    return cells != m_rows.end() && cells->second.count(column) > 0;
}

// An absent row or an absent column both give an empty string.
QString XlsxSheet::text(int row, int column) const {
    const auto cells = m_rows.find(row);
    if (cells == m_rows.end()) return {};
    const auto cell = cells->second.find(column);
    return cell == cells->second.end() ? QString() : cell->second;
}

QList<int> XlsxSheet::columns(int row) const {
    QList<int> present;
    const auto cells = m_rows.find(row);
    if (cells == m_rows.end()) return present;
    for (const auto& [column, text] : cells->second) present.append(column);
    return present;
}

// True only when the position is new. An overwrite replaces the text and gives false, so readCell
// charges the cell budget once per position.
bool XlsxSheet::setCell(int row, int column, QString text) {
    auto& cells = m_rows[row];
    const auto [cell, added] = cells.try_emplace(column, std::move(text));
    if (!added) cell->second = std::move(text);
    return added;
}

namespace {

// The format's own bounds of a sheet.
constexpr int formatRows = 1048576;
constexpr int formatColumns = 16384;
// How many decompressed bytes each feed() asks libzip for.
constexpr qint64 chunkBytes = 64 * 1024;
// Part names compare regardless of case: "xl/SharedStrings.xml" is the part a relationship names "sharedStrings.xml".
constexpr zip_flags_t partNameFlags = ZIP_FL_NOCASE;

// The prefix for every refusal of a malformed part; refuseDamaged throws it.
QString damaged(const QString& detail) { return QStringLiteral("Книга Excel повреждена: ") + detail; }

const QString notWorkbook = QStringLiteral("Файл не является книгой Excel (.xlsx)");
// After "больше".
const NounForms cellsGenitive{QStringLiteral("ячейки"), QStringLiteral("ячеек"), QStringLiteral("ячеек")};
const NounForms rowsGenitive{QStringLiteral("строки"), QStringLiteral("строк"), QStringLiteral("строк")};
const NounForms sheetsGenitive{QStringLiteral("листа"), QStringLiteral("листов"), QStringLiteral("листов")};
const NounForms elementsGenitive{QStringLiteral("элемента"), QStringLiteral("элементов"), QStringLiteral("элементов")};
const NounForms attributesGenitive{QStringLiteral("атрибута"), QStringLiteral("атрибутов"),
                                   QStringLiteral("атрибутов")};
const NounForms partsGenitive{QStringLiteral("части"), QStringLiteral("частей"), QStringLiteral("частей")};

[[noreturn]] void refuseDamaged(const QString& detail) { throw WorkbookError(damaged(detail)); }

// zip_discard closes the archive without writing anything back, which fits an archive opened
// read-only.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

const QString tooLarge = QStringLiteral("Книга Excel слишком велика: ");
const QString tooComplex = QStringLiteral("Книга Excel слишком сложна: ");

// Counts what the workbook costs against its limits, over all parts.
class Budget {
public:
    // Only a reference to the limits is kept, so they must outlive the Budget. readSource builds
    // it from the caller's limits for one read.
    explicit Budget(const XlsxLimits& limits) : m_limits(limits) {}

    const XlsxLimits& limits() const { return m_limits; }

    // Bytes are summed over every part. The message gives the limit in MiB by shifting: 104857600
    // >> 20 is 100.
    void unpacked(qint64 bytes) {
        m_unpacked += bytes;
        if (m_unpacked > m_limits.maxUnpackedBytes)
            throw WorkbookError(
                tooLarge + QStringLiteral("в распакованном виде больше %1 МиБ").arg(m_limits.maxUnpackedBytes >> 20));
    }

    // Shared by relationships, shared strings, new cells and custom properties, so maxCells bounds
    // all the entries kept, not only cells.
    void cellKept() {
        if (++m_cells > m_limits.maxCells)
            throw WorkbookError(tooLarge +
                                QStringLiteral("больше %1").arg(countedNoun(m_limits.maxCells, cellsGenitive)));
    }

    // Called for every start element of every part, including elements that are skipped.
    void elementRead(const QString& part) {
        if (++m_elements > m_limits.maxElements)
            throw WorkbookError(tooLarge + QStringLiteral("больше %1 XML (часть %2)")
                                               .arg(countedNoun(m_limits.maxElements, elementsGenitive), part));
    }

    // Characters kept are summed over all parts. Shared strings are charged once here, not per
    // cell that shows them.
    void textKept(qsizetype characters, const QString& part) {
        m_text += characters;
        if (m_text > m_limits.maxTextCharacters)
            throw WorkbookError(tooLarge +
                                QStringLiteral("тексты в ней длиннее %1 (часть %2)")
                                    .arg(countedNoun(m_limits.maxTextCharacters, Nouns::charactersGenitive), part));
    }

private:
    const XlsxLimits& m_limits;
    qint64 m_unpacked = 0;
    qint64 m_cells = 0;
    qint64 m_elements = 0;
    qint64 m_text = 0;
};

// One part of the archive as a stream of XML tokens, decompressed a chunk at a time as the parser needs it. Element
// names are taken without their prefixes: the format's parts use one vocabulary each, whatever prefix a program
// gives it, and resolving namespaces would cost a walk of every declaration in scope for each element.
class PartReader {
public:
    // The guard gets the attribute and token limits so it can refuse raw bytes before the parser
    // buffers them. Part names are looked up regardless of case, and a part that cannot be opened
    // is refused as damaged.
    PartReader(zip_t* archive, const QString& name, Budget& budget)
        : m_name(name), m_budget(budget), m_guard(budget.limits().maxAttributes, budget.limits().maxTokenBytes) {
        m_file.reset(zip_fopen(archive, name.toUtf8().constData(), partNameFlags));
        if (!m_file) refuseDamaged(QStringLiteral("не читается часть ") + name);
        m_xml.setNamespaceProcessing(false);
    }

    const QString& partName() const { return m_name; }
    const XlsxLimits& limits() const { return m_budget.limits(); }
    Budget& budget() { return m_budget; }

    // The next token; premature ends are fed from the archive, errors refuse.
    QXmlStreamReader::TokenType next() {
        // QXmlStreamReader reports a premature end whenever its buffered data runs out. Until the
        // part is exhausted, that only means more must be decompressed and the token read again.
        // After the last feed, it is a real error.
        for (;;) {
            const auto token = m_xml.readNext();
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_finished) {
                feed();
                continue;
            }
            if (m_xml.hasError())
                refuseDamaged(QStringLiteral("ошибка XML в части %1, строка %2: %3")
                                  .arg(m_name)
                                  .arg(m_xml.lineNumber())
                                  .arg(m_xml.errorString()));
            // Depth is tracked here for every token, so any loop that calls next() keeps the limit
            // on nesting enforced.
            if (token == QXmlStreamReader::StartElement) enterElement();
            if (token == QXmlStreamReader::EndElement) --m_depth;
            return token;
        }
    }

    // Walks to the next start of an element at any depth; false at the end of the document.
    bool nextElement() {
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement) return true;
            if (token == QXmlStreamReader::EndDocument) return false;
        }
    }

    // Appends the text of the element just started, up to its end, nested elements' text included. False as soon as
    // the text passes limit characters; the element is then left unread.
    bool appendElementText(QString& text, qsizetype limit) {
        // The local depth starts at 1 for the element already started and stops at its matching
        // end. The limit is checked before each append, so text never grows past it.
        for (int depth = 1; depth > 0;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement) ++depth;
            if (token == QXmlStreamReader::EndElement) --depth;
            if (token == QXmlStreamReader::Characters) {
                if (text.size() + m_xml.text().size() > limit) return false;
                text += m_xml.text();
            }
            // Stops at the end of the document, so truncated XML cannot loop forever.
            if (token == QXmlStreamReader::EndDocument) break;
        }
        return true;
    }

    // Passes over the rest of the element just started.
    void skipElement() {
        for (int depth = 1; depth > 0;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement) ++depth;
            if (token == QXmlStreamReader::EndElement) --depth;
            if (token == QXmlStreamReader::EndDocument) break;
        }
    }

    QStringView name() const { return m_xml.name(); }
    QString attribute(QLatin1String name) const { return m_xml.attributes().value(name).toString(); }
    // An attribute's value that the workbook keeps: it counts against the workbook's text.
    QString keptAttribute(QLatin1String name) {
        QString value = attribute(name);
        m_budget.textKept(value.size(), m_name);
        return value;
    }

    // The relationship id of the element just started (r:id, whatever the relationships namespace's prefix).
    QString relationshipId() const {
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            if (attribute.name() == QLatin1String("id") && !attribute.prefix().isEmpty() &&
                attribute.prefix() != QLatin1String("xmlns"))
                return attribute.value().toString();
        }
        return {};
    }

private:
    // The element is counted before the depth check, so even an element that is too deep costs
    // against maxElements.
    void enterElement() {
        m_budget.elementRead(m_name);
        if (++m_depth > limits().maxDepth)
            throw WorkbookError(
                tooComplex +
                QStringLiteral("в части %1 элементы вложены глубже %2 уровней").arg(m_name).arg(limits().maxDepth));
    }

    // A read of zero marks the part finished and flushes what m_utf8 still holds. Bytes are
    // charged to the budget before the guard scans them, and only scanned chunks reach the parser.
    void feed() {
        QByteArray chunk(chunkBytes, Qt::Uninitialized);
        const zip_int64_t read = zip_fread(m_file.get(), chunk.data(), chunk.size());
        if (read < 0) refuseDamaged(QStringLiteral("не распаковывается часть ") + m_name);
        m_budget.unpacked(read);
        if (read == 0) {
            m_finished = true;
            m_xml.addData(m_utf8.finish());
            return;
        }
        // read is at most chunkBytes here, so the cast cannot overflow.
        chunk.truncate(static_cast<int>(read));
        switch (m_guard.scan(chunk.constData(), chunk.size())) {
            case XmlMarkupGuard::Problem::none:
                break;
            case XmlMarkupGuard::Problem::tooManyAttributes:
                throw WorkbookError(tooComplex +
                                    QStringLiteral("в части %1 у элемента больше %2")
                                        .arg(m_name, countedNoun(limits().maxAttributes, attributesGenitive)));
            case XmlMarkupGuard::Problem::tooLong:
                throw WorkbookError(tooLarge +
                                    QStringLiteral("в части %1 текст или тег длиннее %2")
                                        .arg(m_name, countedNoun(limits().maxTokenBytes, Nouns::bytesGenitive)));
            case XmlMarkupGuard::Problem::documentType:
                // The format has no use for them, and they are where entity expansion attacks live.
                refuseDamaged(QStringLiteral("DTD в части ") + m_name);
        }
        m_xml.addData(m_utf8.mark(chunk));
    }

    QString m_name;
    Budget& m_budget;
    XmlMarkupGuard m_guard;
    XlsxUtf8Marking m_utf8;
    std::unique_ptr<zip_file_t, ZipFileCloser> m_file;
    QXmlStreamReader m_xml;
    bool m_finished = false;
    int m_depth = 0;
};

struct Relationship {
    QString type;
    QString target;  // a part name in the archive
};

// The folder of a part, with its trailing slash: "xl/" for "xl/workbook.xml".
QString folderOf(const QString& part) { return part.left(part.lastIndexOf(QLatin1Char('/')) + 1); }

// A relationship's target as a part name: relative to the source's folder, or from the root when it starts with "/".
QString resolveTarget(const QString& sourceFolder, const QString& target) {
    // Examples: source folder "xl/" with target "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml". "xl/worksheets/../sharedStrings.xml" cleans to
    // "xl/sharedStrings.xml". "/xl/workbook.xml" keeps its leading slash through cleanPath, and
    // the loop strips it, since archive names have no leading slash.
    const QString joined = target.startsWith(QLatin1Char('/')) ? target : sourceFolder + target;
    QString cleaned = QDir::cleanPath(joined);
    while (cleaned.startsWith(QLatin1Char('/'))) cleaned.remove(0, 1);
    return cleaned;
}

// Uses the same case-insensitive flag as PartReader, so a part found here can also be opened
// there.
bool hasPart(zip_t* archive, const QString& name) {
    return zip_name_locate(archive, name.toUtf8().constData(), partNameFlags) >= 0;
}

// The relationships of a part, by id; none when the part has no relationships part.
QMap<QString, Relationship> readRelationships(zip_t* archive, const QString& source, Budget& budget) {
    const QString folder = folderOf(source);
    // Examples: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty source of the
    // package gives "_rels/.rels".
    const QString name = folder + QStringLiteral("_rels/") + source.mid(folder.size()) + QStringLiteral(".rels");
    QMap<QString, Relationship> relationships;
    // A missing relationships part is not an error; the lookups that follow fall back or skip.
    if (!hasPart(archive, name)) return relationships;
    PartReader part(archive, name, budget);
    while (part.nextElement()) {
        if (part.name() != QLatin1String("Relationship")) continue;
        // External targets are not parts of the archive, so they are neither resolved nor counted.
        if (part.attribute(QLatin1String("TargetMode")) == QLatin1String("External")) continue;
        budget.cellKept();
        // On a repeated Id, QMap::insert replaces the earlier entry, so the last one wins.
        relationships.insert(part.keptAttribute(QLatin1String("Id")),
                             {part.keptAttribute(QLatin1String("Type")),
                              resolveTarget(folder, part.keptAttribute(QLatin1String("Target")))});
    }
    return relationships;
}

// Types are matched by suffix, so any namespace URI in front of, say, "/worksheet" matches. When
// several match, the first in QMap's order (sorted by Id) is taken.
std::optional<QString> targetOfType(const QMap<QString, Relationship>& relationships, const QString& typeSuffix) {
    for (const Relationship& relationship : relationships) {
        if (relationship.type.endsWith(typeSuffix)) return relationship.target;
    }
    return std::nullopt;
}

// How much of a text's spelling is read: enough for a cell's worth of characters, however they are spelled.
qsizetype spellingLimit(const PartReader& part) {
    // This bounds the escaped spelling read from the XML. fittingText then checks the unescaped
    // text against maxCellCharacters itself.
    return qsizetype(part.limits().maxCellCharacters) * xlsxLongestSpelling;
}

[[noreturn]] void refuseLongText(const QString& where, const PartReader& part) {
    throw WorkbookError(tooLarge +
                        QStringLiteral("%1 больше %2")
                            .arg(where, countedNoun(part.limits().maxCellCharacters, Nouns::charactersGenitive)));
}

// The characters a text spells; nothing when they are more than a cell holds.
std::optional<QString> fittingText(const QString& spelled, const PartReader& part) {
    QString text = unescapeXlsxText(spelled);
    if (text.size() > part.limits().maxCellCharacters) return std::nullopt;
    return text;
}

// A string item (<si> or <is>): its plain text runs and rich text runs, without the phonetic hints. Nothing when it
// holds more characters than a cell.
std::optional<QString> readStringItem(PartReader& part) {
    // Only elements other than t and rPh raise depth. Those two are consumed whole by
    // appendElementText and skipElement, so their end tags never reach this loop. The runs inside
    // r are found because r itself raises depth.
    QString text;
    for (int depth = 1; depth > 0;) {
        const auto token = part.next();
        if (token == QXmlStreamReader::EndElement) --depth;
        if (token == QXmlStreamReader::EndDocument) break;
        if (token != QXmlStreamReader::StartElement) continue;
        if (part.name() == QLatin1String("t")) {
            if (!part.appendElementText(text, spellingLimit(part))) return std::nullopt;
        } else if (part.name() == QLatin1String("rPh")) {
            part.skipElement();
        } else {
            ++depth;
        }
    }
    // The limit on characters applies to all runs joined, after unescaping.
    return fittingText(text, part);
}

// The workbook's shared strings, wiped where no cell took them over.
struct SharedStrings {
    QStringList texts;

    ~SharedStrings() {
        for (QString& text : texts) wipe(text);
    }
};

void readSharedStrings(zip_t* archive, const QString& name, Budget& budget, SharedStrings& strings) {
    PartReader part(archive, name, budget);
    while (part.nextElement()) {
        if (part.name() != QLatin1String("si")) continue;
        // Cells name shared strings by position, so an item that is too long refuses the workbook
        // rather than being dropped. Dropping it would shift every later index.
        budget.cellKept();
        auto text = readStringItem(part);
        if (!text)
            refuseLongText(QStringLiteral("в общей строке №%1 (часть %2)").arg(strings.texts.size() + 1).arg(name),
                           part);
        budget.textKept(text->size(), name);
        strings.texts.append(std::move(*text));
    }
}

// A number as its decimal text: whole numbers without a fraction or exponent, others as short as they read back.
QString decimalText(const QString& stored) {
    // Examples: "3.0" gives "3", "1E2" gives "100", and "0.1" stays "0.1". 1e20 fails the 1e15
    // bound and reads "1e+20". Text that is not a finite number is returned as written, only
    // trimmed.
    bool ok = false;
    const double value = stored.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return stored.trimmed();
    if (value == std::trunc(value) && std::fabs(value) < 1e15) return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// "B3" → column 1, row 2. Fails on anything else.
bool parseCellReference(const QString& reference, int& row, int& column) {
    // Examples: "AB12" gives columnNumber 28 and row 11, so column 27. A fourth letter, a letter
    // outside A–Z, "B" without a row, or "B0" all fail. Lowercase is accepted through toUpper. The
    // largest column is "XFD", which is 16384.
    int index = 0;
    qint64 columnNumber = 0;
    for (; index < reference.size() && reference.at(index).isLetter(); ++index) {
        const char16_t letter = reference.at(index).toUpper().unicode();
        if (letter < u'A' || letter > u'Z' || index >= 3) return false;
        columnNumber = columnNumber * 26 + (letter - u'A' + 1);
    }
    bool ok = false;
    const int rowNumber = QStringView(reference).mid(index).toInt(&ok);
    if (index == 0 || !ok || rowNumber < 1 || rowNumber > formatRows || columnNumber > formatColumns) return false;
    row = rowNumber - 1;
    column = static_cast<int>(columnNumber - 1);
    return true;
}

QString cellText(const QString& type, const QString& value, const QString& inlineText, bool hasValue,
                 const QStringList& sharedStrings, const QString& sheetName) {
    // An inline string is taken even without a v element; it was already unescaped and checked by
    // readStringItem.
    if (type == QLatin1String("inlineStr")) return inlineText;
    if (!hasValue) return {};
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        if (!ok || index < 0 || index >= sharedStrings.size())
            refuseDamaged(QStringLiteral("лист «%1» ссылается на несуществующую строку").arg(sheetName));
        return sharedStrings.at(index);
    }
    if (type == QLatin1String("b")) {
        if (value.trimmed() == QLatin1String("1")) return QStringLiteral("TRUE");
        if (value.trimmed() == QLatin1String("0")) return QStringLiteral("FALSE");
        return value;
    }
    // str is a formula's text result, spelled with the same escapes as other texts. Errors (e) and
    // dates (d) are kept as written, and every other type is read as a number.
    if (type == QLatin1String("str")) return unescapeXlsxText(value);
    if (type == QLatin1String("e") || type == QLatin1String("d")) return value;
    return decimalText(value);
}

void readCell(PartReader& part, XlsxSheet& sheet, int row, int& column, const QStringList& sharedStrings) {
    // column is the running column of the current row. A cell without r takes the next column, and
    // a cell with r sets it, so later cells without r follow the referenced one.
    const QString reference = part.attribute(QLatin1String("r"));
    int referencedRow = row;
    if (reference.isEmpty()) {
        ++column;
        if (column >= formatColumns) refuseDamaged(QStringLiteral("лист «%1» шире формата").arg(sheet.name()));
    } else if (!parseCellReference(reference, referencedRow, column) || referencedRow != row) {
        refuseDamaged(QStringLiteral("неверная ссылка на ячейку «%1» в листе «%2»").arg(reference, sheet.name()));
    }
    const auto refuseLong = [&] {
        refuseLongText(QStringLiteral("в ячейке %1 листа «%2»").arg(cellName(row, column), sheet.name()), part);
    };
    const QString type = part.attribute(QLatin1String("t"));
    QString value;
    QString inlineText;
    bool hasValue = false;
    for (int depth = 1; depth > 0;) {
        const auto token = part.next();
        if (token == QXmlStreamReader::EndElement) --depth;
        if (token == QXmlStreamReader::EndDocument) break;
        if (token != QXmlStreamReader::StartElement) continue;
        if (part.name() == QLatin1String("v")) {
            // A later v element replaces an earlier one in the same cell.
            value.clear();
            if (!part.appendElementText(value, spellingLimit(part))) refuseLong();
            hasValue = true;
        } else if (part.name() == QLatin1String("is")) {
            auto text = readStringItem(part);
            if (!text) refuseLong();
            inlineText = std::move(*text);
        } else {
            part.skipElement();
        }
    }
    QString text = cellText(type, value, inlineText, hasValue, sharedStrings, sheet.name());
    // Any problem xlsxTextProblem reports refuses the whole workbook, naming the cell.
    if (const QString problem = xlsxTextProblem(text); !problem.isEmpty())
        refuseDamaged(QStringLiteral("ячейка %1 листа «%2»: %3").arg(cellName(row, column), sheet.name(), problem));
    if (text.size() > part.limits().maxCellCharacters) refuseLong();
    // A shared string is counted once, however many cells show it.
    if (type != QLatin1String("s")) part.budget().textKept(text.size(), part.partName());
    // A repeated reference overwrites the text but is counted as a cell only once.
    if (sheet.setCell(row, column, std::move(text))) part.budget().cellKept();
}

void readWorksheet(zip_t* archive, const QString& name, XlsxSheet& sheet, const QStringList& sharedStrings,
                   Budget& budget) {
    PartReader part(archive, name, budget);
    // -1 means before the first row, so a row without r becomes row 0 (row 1 on screen).
    int row = -1;
    int column = -1;
    while (part.nextElement()) {
        if (part.name() == QLatin1String("row")) {
            const QString number = part.attribute(QLatin1String("r"));
            bool ok = true;
            // Without r, a row follows the one before it. With r, the number is 1-based in the
            // file and 0-based here.
            row = number.isEmpty() ? row + 1 : number.toInt(&ok) - 1;
            if (!ok || row < 0 || row >= formatRows)
                refuseDamaged(QStringLiteral("неверный номер строки «%1» в листе «%2»").arg(number, sheet.name()));
            if (row >= budget.limits().maxRows)
                throw WorkbookError(tooLarge +
                                    QStringLiteral("в листе «%1» больше %2")
                                        .arg(sheet.name(), countedNoun(budget.limits().maxRows, rowsGenitive)));
            // A new row starts its running column over, so its first cell without r lands in
            // column A.
            column = -1;
        } else if (part.name() == QLatin1String("c")) {
            if (row < 0) refuseDamaged(QStringLiteral("ячейка вне строки в листе «%1»").arg(sheet.name()));
            readCell(part, sheet, row, column, sharedStrings);
        }
    }
}

// Each lpwstr or bstr value is kept under the name of the last property element seen. A repeated
// name keeps the later value.
QMap<QString, QString> readCustomText(zip_t* archive, const QString& name, Budget& budget) {
    QMap<QString, QString> properties;
    PartReader part(archive, name, budget);
    QString property;
    while (part.nextElement()) {
        if (part.name() == QLatin1String("property")) {
            property = part.keptAttribute(QLatin1String("name"));
        } else if (part.name() == QLatin1String("lpwstr") || part.name() == QLatin1String("bstr")) {
            // Each value counts as a cell, and its text is checked against the same limits and
            // problems as a cell's.
            budget.cellKept();
            QString spelled;
            std::optional<QString> text;
            if (part.appendElementText(spelled, spellingLimit(part))) text = fittingText(spelled, part);
            if (!text) refuseLongText(QStringLiteral("в свойстве «%1»").arg(property), part);
            if (const QString problem = xlsxTextProblem(*text); !problem.isEmpty())
                refuseDamaged(QStringLiteral("свойство «%1»: %2").arg(property, problem));
            budget.textKept(text->size(), name);
            properties.insert(property, *text);
        }
    }
    return properties;
}

XlsxWorkbook readArchive(zip_t* archive, Budget& budget) {
    // The count of entries is checked before any part is decompressed.
    if (zip_get_num_entries(archive, 0) > budget.limits().maxParts)
        throw WorkbookError(
            tooLarge + QStringLiteral("в архиве больше %1").arg(countedNoun(budget.limits().maxParts, partsGenitive)));
    const auto packageRelationships = readRelationships(archive, QString(), budget);
    // Without a package relationship of type officeDocument, the usual part name is tried. A
    // missing workbook part means the file is not a workbook, rather than a damaged one.
    const QString workbookPart = targetOfType(packageRelationships, QStringLiteral("/officeDocument"))
                                     .value_or(QStringLiteral("xl/workbook.xml"));
    if (!hasPart(archive, workbookPart)) throw WorkbookError(notWorkbook);

    const auto relationships = readRelationships(archive, workbookPart, budget);
    // Shared strings are read before any sheet, since cells refer to them by index. Their list is
    // wiped when readArchive ends; cells hold their own strings.
    SharedStrings sharedStrings;
    if (const auto part = targetOfType(relationships, QStringLiteral("/sharedStrings"));
        part && hasPart(archive, *part))
        readSharedStrings(archive, *part, budget, sharedStrings);

    XlsxWorkbook workbook;
    PartReader part(archive, workbookPart, budget);
    while (part.nextElement()) {
        if (part.name() != QLatin1String("sheet")) continue;
        const auto relationship = relationships.find(part.relationshipId());
        if (relationship == relationships.end())
            refuseDamaged(QStringLiteral("нет части листа «%1»").arg(part.attribute(QLatin1String("name"))));
        // A sheet whose relationship is not a worksheet (a chart sheet, say) is passed over
        // without counting against maxSheets.
        if (!relationship->type.endsWith(QLatin1String("/worksheet"))) continue;
        if (workbook.sheets.size() >= budget.limits().maxSheets)
            throw WorkbookError(
                tooLarge + QStringLiteral("больше %1").arg(countedNoun(budget.limits().maxSheets, sheetsGenitive)));
        const QString sheetName = part.keptAttribute(QLatin1String("name"));
        if (const QString problem = xlsxTextProblem(sheetName); !problem.isEmpty())
            refuseDamaged(QStringLiteral("имя листа №%1: %2").arg(workbook.sheets.size() + 1).arg(problem));
        // The sheet is appended before it is read and is filled in place through last(), so it
        // keeps the workbook's sheet order.
        workbook.sheets.append(XlsxSheet(sheetName));
        readWorksheet(archive, relationship->target, workbook.sheets.last(), sharedStrings.texts, budget);
    }
    // Custom properties are optional and are read last, after all sheets.
    if (const auto part = targetOfType(packageRelationships, QStringLiteral("/custom-properties"));
        part && hasPart(archive, *part))
        workbook.customText = readCustomText(archive, *part, budget);
    return workbook;
}

// libzip's error record, released however the reading ends.
class ZipError {
public:
    ZipError() { zip_error_init(&m_error); }
    ~ZipError() { zip_error_fini(&m_error); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;

    zip_error_t* get() { return &m_error; }

private:
    zip_error_t m_error;
};

// Takes the source over, whatever happens.
XlsxWorkbook readSource(zip_source_t* source, ZipError& error, const XlsxLimits& limits) {
    if (!source) throw WorkbookError(notWorkbook);
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, error.get()));
    if (!archive) {
        zip_source_free(source);
        throw WorkbookError(notWorkbook);
    }
    Budget budget(limits);
    return readArchive(archive.get(), budget);
}

// Checked before libzip opens anything. The message gives the limit in MiB, so 52428800 shows as
// 50.
void refuseOversized(qint64 size, const XlsxLimits& limits) {
    if (size > limits.maxFileBytes)
        throw WorkbookError(tooLarge + QStringLiteral("файл больше %1 МиБ").arg(limits.maxFileBytes >> 20));
}

}  // namespace

XlsxWorkbook readXlsxFile(const QString& path, const XlsxLimits& limits) {
    const QFileInfo info(path);
    // A folder or a missing path is refused before its size is read.
    if (!info.isFile()) throw WorkbookError(SharedText::fileNotFound + path);
    refuseOversized(info.size(), limits);
    ZipError error;
    // encodeName gives the path in the file system's own encoding for libzip. Start 0 and length
    // -1 cover the whole file.
    return readSource(zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, error.get()), error, limits);
}

XlsxWorkbook readXlsxBytes(const QByteArray& bytes, const XlsxLimits& limits) {
    refuseOversized(bytes.size(), limits);
    ZipError error;
    // With freep 0, the bytes stay owned by the caller; the archive is closed before this function
    // returns.
    return readSource(zip_source_buffer_create(bytes.constData(), bytes.size(), 0, error.get()), error, limits);
}
