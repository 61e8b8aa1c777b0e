// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_page/saved_file_name.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "main_page/operation_error.h"

namespace {

// MakeSavedFileName picks the output path in the source's own directory. Encrypting appends
// ".vnx". Decrypting drops the last suffix, as ".vnx" or ".crypt"; "data.bin" keeps its ".bin" and
// gains ".dvnx". A taken name gets "(n)" before its first dot, with n counting up past existing
// files: "photo.jpg" and "photo(1).jpg" exist, so the result is "photo(2).jpg".
TEST(SavedFileName, NamesTheOutputBesideTheSource) {
    QTemporaryDir dir;
    // Opening the file for writing creates it empty. The temporary QFile closes it at the end of
    // the statement.
    const auto touch = [&dir](const char* name) {
        QFile(dir.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    };
    // These files exist before any case runs, so they force the numbered collision names below.
    touch("taken.pdf.vnx");
    touch("photo.jpg");
    touch("photo(1).jpg");
    touch("noext.dvnx");

    struct Case {
        const char* source;
        bool encrypting;
        const char* expected;
    } const cases[] = {
        {"report.pdf", true, "report.pdf.vnx"},   {"taken.pdf", true, "taken(1).pdf.vnx"},
        {"report.pdf.vnx", false, "report.pdf"},  {"archive.tar.crypt", false, "archive.tar"},
        {"photo.jpg.vnx", false, "photo(2).jpg"}, {"data.bin", false, "data.bin.dvnx"},
        {"noext", false, "noext(1).dvnx"},        {".hidden", true, ".hidden.vnx"},
        {"отчёт.docx", true, "отчёт.docx.vnx"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.source);
        EXPECT_EQ(MakeSavedFileName(dir.filePath(QString::fromUtf8(testCase.source)), testCase.encrypting),
                  QString::fromUtf8(testCase.expected));
    }
    // A source whose directory does not exist throws OperationError instead of yielding a name.
    EXPECT_THROW(MakeSavedFileName(dir.filePath(QStringLiteral("missing/x.bin")), true), OperationError);
}

// safePlainFileName accepts a name from a header only if it is one plain path component. It
// refuses an absent or empty name, "." and "..", separators, control characters and NUL, a leading
// dot, U+202E and U+200B, and ".desktop" in any case. Length counts UTF-8 bytes: 127 × U+0436 is
// 254 bytes and passes, 128 is 256 and fails, and 255 ASCII letters pass.
TEST(SavedFileName, OnlyAPlainHeaderNameIsTaken) {
    const struct {
        std::optional<QString> name;
        bool taken;
    } cases[] = {
        {QStringLiteral("report.pdf"), true},
        {QStringLiteral("отчёт..pdf"), true},
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../x"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("a\nb"), false},
        {QString::fromUtf8("a\0b", 3), false},
        {QStringLiteral(".bash_profile"), false},
        {QStringLiteral("invoice\u202Efdp.exe"), false},
        {QStringLiteral("a\u200Bb.txt"), false},
        {QStringLiteral("start.desktop"), false},
        {QStringLiteral("Start.DESKTOP"), false},
        {QStringLiteral("desktop.txt"), true},
        {QString(127, QChar(0x0436)), true},  // 254 bytes
        {QString(128, QChar(0x0436)), false},
        {QString(130, QChar(0x0436)), false},
        {QString(255, QLatin1Char('a')), true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(safePlainFileName(testCase.name).has_value(), testCase.taken);
    }
}

}  // namespace
