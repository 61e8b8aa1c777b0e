#include "notepad_edits.h"

#include <QLocale>

#include "bzip2_codec.h"

namespace {

// Tag and length in front of the compressed data.
constexpr int storedCopyPrefix = 3;

}  // namespace

bool applyRecordResult(NotepadTable& table, int position, NotepadRecordMode mode,
                       const std::optional<NotepadRecord>& result) {
    if (mode == NotepadRecordMode::ModeRecCreate) {
        if (!result || result->isEmpty()) return false;
        table.records.append(*result);
        return true;
    }
    if (position < 0 || position >= table.records.size()) return false;
    if (!result) {
        table.records.removeAt(position);
        return true;
    }
    if (result->isEmpty()) return false;
    table.records[position] = *result;
    return true;
}

QString proposedFieldName(int fieldCount) { return QStringLiteral("Поле №") + QString::number(fieldCount + 1); }

double StorageUse::share() const { return slotSize > 0 ? static_cast<double>(storedBytes) / slotSize : 0.0; }

bool StorageUse::warns() const { return !problem.isEmpty() || share() > warningShare; }

QString StorageUse::text() const {
    if (!problem.isEmpty()) return problem;
    const QLocale russian(QLocale::Russian);
    return QStringLiteral("%1 из %2 байт (%3 %)")
        .arg(russian.toString(storedBytes), russian.toString(slotSize), QString::number(qRound(share() * 100)));
}

int storedCopySize(QByteArray& encoding) {
    const int size = storedCopyPrefix + bzip2Compress(encoding).size();
    wipeBytes(encoding);
    return size;
}
