// SPDX-License-Identifier: GPL-3.0-or-later
// The encrypted file's header as an attacker writes it: the parser must not crash, and a name it yields is taken for
// a path only when the safe-name rule passes it, which must never let a path, a hidden or over-long name, or control
// and format characters through.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "main_page/saved_file_name.h"
#include "parse_enc_file/parse_enc_file.h"

namespace {

void checkSafe(const QString& name) {
    bool unsafe = name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.toUtf8().size() > 255 ||
                  name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    for (const QChar character : name) {
        unsafe = unsafe || character == QLatin1Char('/') || character.category() == QChar::Other_Control ||
                 character.category() == QChar::Other_Format;
    }
    if (unsafe) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    try {
        const auto header = ParseFileHeader(bytes);
        if (!header) return 0;
        if (header->headerLength() < 15) std::abort();
        if (const auto name = safePlainFileName(header->fileName)) checkSafe(*name);
    } catch (const std::runtime_error&) {
        // A damaged header is refused with a message: the expected outcome for most inputs.
    }
    return 0;
}
