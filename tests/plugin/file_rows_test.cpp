// SPDX-License-Identifier: GPL-3.0-or-later
// "EncryptFile" and "DecryptFile": the chunks the library produces land in the named file, created with the header
// on the first chunk and appended after it; a refused chunk leaves the file alone; a failed write, flush or close
// answers 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "device_channel_fixture.h"

namespace plugintest {
namespace {

using hostkit::EncodableMap;
using hostkit::EncodableValue;

constexpr int32_t firstChunk = 0x100;
constexpr int32_t lastChunk = 0x200;
constexpr int32_t hostCipher = 0x1;
constexpr size_t streamHeaderSize = 48;
constexpr size_t crcTrailerSize = 4;
constexpr int32_t chunkWritten = 0;
constexpr int32_t chunkFailed = 1;
constexpr int32_t crcMismatch = 121;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class FileRowsTest : public DeviceChannelTest {
protected:
    void SetUp() override {
        DeviceChannelTest::SetUp();
        connectWithPin();
        m_dir = rig().dir() / "files";
        std::filesystem::create_directories(m_dir);
    }

    EncodableValue encryptChunk(const std::string& data, const std::filesystem::path& destination, int32_t flag,
                                const EncodableValue& header = EncodableValue(), int32_t mode = 1) {
        EncodableMap arguments{{"enc_buf", bytes(data)}, {"dst_file", destination.string()},
                               {"pas_phr", "pp"},        {"group_name", ""},
                               {"mode", mode},           {"flag", flag}};
        if (!header.isNull()) {
            arguments.emplace("file_header", header);
        }
        return call("EncryptFile", arguments);
    }

    EncodableValue decryptChunk(const std::string& data, const std::filesystem::path& destination, int32_t flag) {
        return call("DecryptFile", EncodableMap{{"enc_buf", bytes(data)},
                                                {"dst_file", destination.string()},
                                                {"pas_phr", "pp"},
                                                {"group_name", ""},
                                                {"mode", 1},
                                                {"flag", flag},
                                                {"file_header", bytes("ignored")}});
    }

    std::filesystem::path m_dir;
};

TEST_F(FileRowsTest, ChunksBuildTheFileAfterItsHeaderAndDecryptBack) {
    for (const int32_t cipher : {0, hostCipher}) {
        SCOPED_TRACE(cipher);
        const std::filesystem::path encrypted = m_dir / "message.vnx";
        const std::filesystem::path decrypted = m_dir / "message.txt";
        writeFile(encrypted, "an older file of that name, longer than the new one will be at first");
        const std::string first(1000, 'a');
        const std::string last("the end, with a NUL \0 inside", 28);
        ASSERT_EQ(encryptChunk(first, encrypted, firstChunk | cipher, bytes("HEADER")), EncodableValue(chunkWritten));
        EXPECT_EQ(readFile(encrypted).size(), 6 + streamHeaderSize + first.size());
        EXPECT_EQ(readFile(encrypted).substr(0, 6), "HEADER");
        ASSERT_EQ(encryptChunk(last, encrypted, lastChunk | cipher, bytes("NOT AGAIN")), EncodableValue(chunkWritten));
        const std::string content = readFile(encrypted);
        ASSERT_EQ(content.size(), 6 + streamHeaderSize + first.size() + last.size() + crcTrailerSize);

        // Decryption takes the stream in other cuts (whole cipher blocks) and writes no header of its own.
        const std::string stream = content.substr(6);
        const size_t cut = streamHeaderSize + 58 * 8;
        ASSERT_EQ(decryptChunk(stream.substr(0, cut), decrypted, firstChunk), EncodableValue(chunkWritten));
        ASSERT_EQ(decryptChunk(stream.substr(cut), decrypted, lastChunk), EncodableValue(chunkWritten));
        EXPECT_EQ(readFile(decrypted), first + last);
    }
}

// Large host-cipher chunks are enciphered and written piece by piece: the file must hold the same stream as from
// whole calls, and decrypt back (CRC included) in the same cuts.
TEST_F(FileRowsTest, LargeHostCipherChunksLandWhole) {
    const std::filesystem::path encrypted = m_dir / "large.vnx";
    const std::filesystem::path decrypted = m_dir / "large.bin";
    std::string first((4u << 20) + 5, '\0');
    std::string last((5u << 20) + 3, '\0');
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 31 + i / 4096);
    for (size_t i = 0; i < last.size(); ++i) last[i] = static_cast<char>(i * 17 + 5);
    ASSERT_EQ(encryptChunk(first, encrypted, firstChunk | hostCipher, bytes("HEADER")), EncodableValue(chunkWritten));
    ASSERT_EQ(encryptChunk(last, encrypted, lastChunk | hostCipher), EncodableValue(chunkWritten));
    const std::string content = readFile(encrypted);
    ASSERT_EQ(content.size(), 6 + streamHeaderSize + first.size() + last.size() + crcTrailerSize);

    const std::string stream = content.substr(6);
    const size_t cut = streamHeaderSize + first.size();
    ASSERT_EQ(decryptChunk(stream.substr(0, cut), decrypted, firstChunk), EncodableValue(chunkWritten));
    ASSERT_EQ(decryptChunk(stream.substr(cut), decrypted, lastChunk), EncodableValue(chunkWritten));
    EXPECT_TRUE(readFile(decrypted) == first + last);
}

// Decryption in the application's fast-mode cuts: a small first chunk, then large ones that the plug-in deciphers
// and writes piece by piece into the file it keeps open. The file must be byte for byte the plain data; a flipped
// bit in the last chunk must fail it with the CRC; a file removed between two chunks must not swallow the next one.
TEST_F(FileRowsTest, LargeDecryptionChunksAreWrittenPieceByPiece) {
    const std::filesystem::path encrypted = m_dir / "fast.vnx";
    std::string plain((7u << 20) + 13, '\0');
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 29 + i / 8191);
    ASSERT_EQ(encryptChunk(plain, encrypted, firstChunk | lastChunk | hostCipher), EncodableValue(chunkWritten));
    const std::string stream = readFile(encrypted);
    // As the pipeline cuts a fast stream: 1 KiB of cipher text first, then whole blocks, the rest last.
    const size_t firstCut = streamHeaderSize + 1024;
    const size_t secondCut = firstCut + (3u << 20) + 8;
    const auto decryptInCuts = [&](const std::string& data, const std::filesystem::path& decrypted,
                                   bool removeBetween) {
        EXPECT_EQ(decryptChunk(data.substr(0, firstCut), decrypted, firstChunk), EncodableValue(chunkWritten));
        EXPECT_EQ(decryptChunk(data.substr(firstCut, secondCut - firstCut), decrypted, 0),
                  EncodableValue(chunkWritten));
        if (removeBetween) std::filesystem::remove(decrypted);
        return decryptChunk(data.substr(secondCut), decrypted, lastChunk);
    };

    const std::filesystem::path decrypted = m_dir / "fast.bin";
    ASSERT_EQ(decryptInCuts(stream, decrypted, false), EncodableValue(chunkWritten));
    EXPECT_TRUE(readFile(decrypted) == plain);

    std::string damaged = stream;
    damaged[damaged.size() - 100] ^= 0x10;
    EXPECT_EQ(decryptInCuts(damaged, m_dir / "damaged.bin", false), EncodableValue(crcMismatch));

    const std::filesystem::path removed = m_dir / "removed.bin";
    ASSERT_EQ(decryptInCuts(stream, removed, true), EncodableValue(chunkWritten));
    EXPECT_TRUE(readFile(removed) == plain.substr(secondCut - streamHeaderSize))
        << "the last chunk went into the removed file";
}

TEST_F(FileRowsTest, FirstChunkWithoutHeaderStartsWithTheOutputAndLaterChunksCreateAMissingFile) {
    const std::filesystem::path started = m_dir / "started.vnx";
    const std::filesystem::path continued = m_dir / "continued.vnx";
    ASSERT_EQ(encryptChunk("0123456789", started, firstChunk), EncodableValue(chunkWritten));
    EXPECT_EQ(readFile(started).size(), streamHeaderSize + 10);
    ASSERT_FALSE(std::filesystem::exists(continued));
    ASSERT_EQ(encryptChunk("abcdef", continued, lastChunk, bytes("HEADER")), EncodableValue(chunkWritten));
    EXPECT_EQ(readFile(continued).size(), 6 + crcTrailerSize) << "appended, without the header";
}

TEST_F(FileRowsTest, ARefusedChunkLeavesTheFileUntouched) {
    const std::filesystem::path destination = m_dir / "kept.vnx";
    writeFile(destination, "kept");
    EXPECT_EQ(encryptChunk("data", destination, firstChunk, bytes("HEADER"), 7), EncodableValue(badArgument));
    EXPECT_EQ(encryptChunk(std::string(5u << 20, 'x'), destination, firstChunk | hostCipher, bytes("HEADER"), 7),
              EncodableValue(badArgument));
    EXPECT_EQ(call("DecryptFile", EncodableMap{{"enc_buf", bytes("short")},
                                               {"dst_file", destination.string()},
                                               {"mode", 1},
                                               {"flag", firstChunk | lastChunk}}),
              EncodableValue(112));
    EXPECT_EQ(readFile(destination), "kept");
}

TEST_F(FileRowsTest, AFileThatCannotBeWrittenAnswersOne) {
    const struct {
        const char* what;
        std::filesystem::path destination;
        int32_t flag;
    } cases[] = {
        {"missing folder, first chunk", m_dir / "missing" / "out.vnx", firstChunk},
        {"missing folder, later chunk", m_dir / "missing" / "out.vnx", 0},
        {"a folder", m_dir, firstChunk},
        {"no path", "", firstChunk},
        // The device's bytes are taken but lost when the buffer goes out at close.
        {"full disk", "/dev/full", firstChunk},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(encryptChunk("some data", item.destination, item.flag, bytes("HEADER")), EncodableValue(chunkFailed))
            << item.what;
    }
    // Large host-cipher chunks are written piece by piece.
    const std::string large(5u << 20, 'x');
    for (const auto& item : cases) {
        EXPECT_EQ(encryptChunk(large, item.destination, item.flag | hostCipher, bytes("HEADER")),
                  EncodableValue(chunkFailed))
            << item.what << ", large";
    }
}

}  // namespace
}  // namespace plugintest
