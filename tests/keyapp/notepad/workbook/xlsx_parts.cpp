// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsx_parts.h"

#include <zip.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

// Builds the archive in a temporary file with libzip and returns its bytes; the folder and the
// file are removed on return. Every libzip failure throws std::runtime_error rather than
// WorkbookError, so it fails a test outright instead of passing as an expected refusal.
QByteArray zipParts(const XlsxParts& parts, Packing packing) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("parts.zip"));
    int error = 0;
    // ZIP_TRUNCATE makes the archive start empty even if the file existed.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create a zip archive");
    for (const auto& [name, content] : parts) {
        // libzip reads the buffer at zip_close: the parts list outlives it.
        zip_source_t* source = zip_source_buffer(archive, content.constData(), content.size(), 0);
        // Entry names are stored as UTF-8 and flagged as such; a null source skips the add and is
        // handled like a failed add.
        const zip_int64_t index =
            source ? zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // Stored packing turns compression off for the entry just added, so its bytes sit verbatim
        // in the archive.
        if (index < 0 ||
            (packing == Packing::stored && zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) < 0)) {
            // The source is freed here only when it was never added, since an added source belongs
            // to the archive; zip_discard then drops everything without writing.
            if (index < 0) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add a zip entry");
        }
    }
    // zip_close is where the file is written and every buffer read; if it fails the archive stays
    // open and still has to be discarded.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write a zip archive");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the zip archive back");
    return file.readAll();
}

// Parts come in a fixed order that tests index: 0 package relationships, 1 workbook, 2 workbook
// relationships, 3 worksheet, and shared strings last when given. The worksheet target is absolute
// while the shared strings target is relative to xl/, and the workbook relationships name shared
// strings even when sharedItems is empty and only four parts are returned.
XlsxParts oneSheetParts(const QByteArray& sheetData, const QByteArray& sharedItems) {
    const QByteArray relationshipsNamespace = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    const QByteArray typePrefix = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    XlsxParts parts{
        {QStringLiteral("_rels/.rels"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " +
                                            relationshipsNamespace + "><Relationship Id=\"rId1\" Type=\"" + typePrefix +
                                            "officeDocument\" Target=\"xl/workbook.xml\"/>"
                                            "</Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + relationshipsNamespace +
             "><Relationship Id=\"rId1\" Type=\"" + typePrefix +
             "worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + typePrefix +
             "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
             sheetData + "</sheetData></worksheet>"},
    };
    if (!sharedItems.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                          sharedItems + "</sst>"});
    return parts;
}
