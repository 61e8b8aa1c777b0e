// SPDX-License-Identifier: GPL-3.0-or-later
#include "parse_enc_file.h"

#include <QTextCodec>
#include <stdexcept>

#include "byte_utils.h"

using namespace FileHeaderFormat;

namespace {

constexpr char fileMagic[magicLength] = {'\x79', '\x16', '\x29', '\xFC', 'V', 'I', 'R', 'E', 'L', '_', 'N', 'X'};
constexpr int entryPrefixLength = 3;  // tag and 16-bit length
constexpr int headerAlignment = 8;

QString strictUtf8(const QByteArray& bytes) {
    // The state object gathers the count of ill-formed sequences and of bytes left over at the
    // end.
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // Either an ill-formed sequence or a sequence cut at the end refuses the name.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw std::runtime_error("Имя файла в заголовке не в кодировке UTF-8");
    return text;
}

}  // namespace

int64_t FileHeaderData::getDataTotalSize() const {
    return fileName ? fileName->toUtf8().size() + entryPrefixLength : 0;
}

int64_t FileHeaderData::headerLength() const { return blockOffset + dataLength; }

QByteArray MakeFileHeaderData(const std::optional<QString>& name, int prefixLength) {
    const int64_t total = FileHeaderData{name, 0}.getDataTotalSize();
    // The padding rounds the bytes in front of the block, the entries and the 2 length bytes up to
    // a multiple of 8. For "a.txt", 13 + 8 + 2 = 23 leaves 7, so 1 zero is added: L = 9, and the
    // header is 24 bytes. Without a name, 13 + 0 + 2 = 15 also gives L = 1, one zero byte.
    const int64_t remainder = (prefixLength + total + 2) % headerAlignment;
    const int64_t padding = remainder == 0 ? 0 : headerAlignment - remainder;
    const int64_t length = total + padding;
    // Zero fill supplies the padding, and its first zero is the tag that ends the entries when
    // parsed.
    QByteArray data(static_cast<int>(length + 2), '\0');
    CopyArray(data, Int16ToArray(static_cast<int>(length)), 0);
    if (name) {
        const QByteArray utf8 = name->toUtf8();
        // The entry sits right after the two length bytes: its tag at 2, its value's length at 3
        // and 4, and the value from 5.
        data[2] = tagFileName;
        CopyArray(data, Int16ToArray(utf8.size()), 3);
        CopyArray(data, utf8, 5);
    }
    return data;
}

QByteArray MakeFileHeader(const std::optional<QString>& name) {
    // The 13 bytes are the magic and the marker; the two length bytes come with the block.
    QByteArray header(blockOffset - 2, '\0');
    CopyArray(header, QByteArray(fileMagic, magicLength), 0);
    header[markerOffset] = marker;
    AddArray(header, MakeFileHeaderData(name, header.size()));
    return header;
}

std::optional<FileHeaderData> ParseFileHeader(const QByteArray& bytes) {
    // Bytes that do not begin with the magic and marker read as no header, not as a damaged one.
    if (bytes.size() < blockOffset || !bytes.startsWith(QByteArray::fromRawData(fileMagic, magicLength)) ||
        bytes[markerOffset] != marker)
        return std::nullopt;
    FileHeaderData header;
    header.dataLength = ArrayToInt16(bytes.mid(lengthOffset, 2));
    const int length = static_cast<int>(header.dataLength);
    if (bytes.size() < blockOffset + length) throw std::runtime_error("Заголовок файла обрезан");
    const QByteArray block = bytes.mid(blockOffset, length);
    int offset = 0;
    while (offset < length) {
        const char tag = block[offset];
        // A zero tag is padding and ends the entries.
        if (tag == 0) break;
        if (length - offset < entryPrefixLength) return std::nullopt;
        const int valueLength = ArrayToInt16(block.mid(offset + 1, 2));
        // A value longer than the whole block makes the bytes read as no header. One that fits the
        // block but starts too late to end inside it throws below.
        if (valueLength + entryPrefixLength > length) return std::nullopt;
        const int valueOffset = offset + entryPrefixLength;
        if (valueOffset + valueLength > length)
            throw std::runtime_error("Запись заголовка файла выходит за его границу");
        // Entries with other tags are stepped over by their length. A later name entry replaces an
        // earlier one.
        if (tag == tagFileName) header.fileName = strictUtf8(block.mid(valueOffset, valueLength));
        offset = valueOffset + valueLength;
    }
    return header;
}
