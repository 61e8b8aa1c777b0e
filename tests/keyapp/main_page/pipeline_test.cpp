// SPDX-License-Identifier: GPL-3.0-or-later
// The file pipeline through the reader client, the real card plug-in and a virtual device on the PC/SC rig.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <tuple>

#include "base/app_dir.h"
#include "device_rig.h"
#include "main_page/file_operation.h"
#include "parse_enc_file/parse_enc_file.h"

namespace {

// Chunk size used by the pipeline; the size cases are placed around it.
constexpr int fileChunk = FilePipeline::chunkSize;
const QString passPhrase = QStringLiteral("pass phrase");
const QString integrityMessage =
    QStringLiteral("Ошибка: Целостность зашифрованного файла нарушена, расшифрование невозможно.");
// File failures are shown with this prefix in front of the library's message.
const QString decryptFailurePrefix = QStringLiteral("Exception: Ошибка при расшифровании файла. Exception: ");
const QString wrongKeysMessage =
    decryptFailurePrefix + QStringLiteral(
                               "Ошибка: Невозможно расшифровать данные. Возможно неверная парольная "
                               "фраза/неверная группа/не тот носитель Вирел.");

// Estimated seconds as size / 1800, rounded down by integer division: 9000 bytes give 5 s and 4000
// bytes give 2 s.
QString durationQuestion(qint64 size) {
    return QStringLiteral("Операция займёт приблизительно %1c. Продолжить?").arg(size / 1800);
}

// Runs file jobs directly through runFileJob on the rig's context, with one pipeline shared by the
// whole test.
class PipelineTest : public DeviceRigTest {
protected:
    // Runs one file job; a normal encryption answers the duration question with "Да".
    bool run(EncOperation operation, WorkMode mode, const QString& source, const QString& output, bool fast = false,
             const QString& phrase = passPhrase, const QString& group = testGroup) {
        // Only a normal (not fast) encryption asks the duration question, so the expectation is
        // queued only then.
        if (operation == EncOperation::OpEncrypt && !fast)
            m_ui.expectMessage(QStringLiteral("Предупреждение"), durationQuestion(QFileInfo(source).size()));
        // Fields in order: operation, source, source size, output, the mode mapped with its phrase
        // and group, and the fast flag.
        const FileJob job{
            operation, source, QFileInfo(source).size(), output, mapWorkMode(mode, SecretText(phrase), group), fast};
        return runFileJob(m_context, job, m_pipeline);
    }

    // Encrypts source into a file beside it and answers that file's path.
    QString encrypted(WorkMode mode, const QString& source, bool fast = false) {
        // Output sits beside the source, with .vnx added.
        const QString output = source + QStringLiteral(".vnx");
        EXPECT_TRUE(run(EncOperation::OpEncrypt, mode, source, output, fast));
        return output;
    }

    // The error must be shown, the job must fail and no output file may be left.
    void expectDecryptFails(WorkMode mode, const QString& source, const QString& message,
                            const QString& phrase = passPhrase, const QString& group = testGroup) {
        m_ui.expectMessage(QStringLiteral("Ошибка"), message);
        const QString output = path(QStringLiteral("out.bin"));
        EXPECT_FALSE(run(EncOperation::OpDecrypt, mode, source, output, false, phrase, group));
        EXPECT_FALSE(QFileInfo::exists(output));
    }

    FilePipeline m_pipeline;
};

using RoundTrip = std::tuple<WorkMode, qsizetype, bool>;

class RoundTripTest : public PipelineTest, public ::testing::WithParamInterface<RoundTrip> {};

// Each size, mode and fast flag must decrypt back to the same bytes.
TEST_P(RoundTripTest, DecryptsToTheSameBytes) {
    const auto [mode, size, fast] = GetParam();
    const QByteArray plain = randomBytes(size);
    const QString source = path(QStringLiteral("отчёт.pdf"));
    writeFile(source, plain);

    const QString cipher = encrypted(mode, source, fast);
    const QByteArray cipherBytes = readFile(cipher);
    EXPECT_TRUE(cipherBytes.startsWith(MakeFileHeader(QStringLiteral("отчёт.pdf"))));
    // The body starts right after the header; the low bit of its byte 4 is 1 in fast mode and 0
    // otherwise.
    EXPECT_EQ(cipherBytes.at(MakeFileHeader(QStringLiteral("отчёт.pdf")).size() + 4) & 1, fast ? 1 : 0)
        << "byte 4 of the body carries the fast-mode bit";

    const QString output = path(QStringLiteral("plain.out"));
    ASSERT_TRUE(run(EncOperation::OpDecrypt, mode, cipher, output));
    EXPECT_TRUE(readFile(output) == plain);
    // The progress dialog is closed and the last report is complete.
    EXPECT_FALSE(m_ui.progressOpen());
    EXPECT_DOUBLE_EQ(m_ui.progressFractions().last(), 1.0);
}

// Names such as DS_2048_fast. The table assumes ModeUnknown, ModeDS, ModeTT and ModeGR have the
// values 0 to 3 in that order.
std::string roundTripName(const ::testing::TestParamInfo<RoundTrip>& info) {
    const auto [mode, size, fast] = info.param;
    const char* modes[] = {"unknown", "DS", "TT", "GR"};
    return std::string(modes[static_cast<int>(mode)]) + "_" + std::to_string(size) + (fast ? "_fast" : "_normal");
}

// 3 modes times 6 sizes times 2 fast flags give 36 cases. The sizes sit on either side of one
// chunk, plus one byte and two larger sizes.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest,
                         ::testing::Combine(::testing::Values(WorkMode::ModeDS, WorkMode::ModeTT, WorkMode::ModeGR),
                                            ::testing::Values(1, fileChunk - 1, fileChunk, fileChunk + 1, 2048,
                                                              100 * 1024),
                                            ::testing::Bool()),
                         roundTripName);
// Fast mode crosses two 10 MiB chunks into a short third. Normal mode sends chunks under 1 KiB whatever the size, so a
// few MiB with an odd tail take every path a larger file would, in a tenth of the time.
constexpr qsizetype normalModeLargeSize = 3 * 1024 * 1024 + 5;
// 25 MiB is two 10 MiB chunks and a third of 5 MiB.
constexpr qsizetype fastModeLargeSize = 25 * 1024 * 1024;
INSTANTIATE_TEST_SUITE_P(Large, RoundTripTest,
                         ::testing::Values(RoundTrip{WorkMode::ModeDS, normalModeLargeSize, false},
                                           RoundTrip{WorkMode::ModeDS, fastModeLargeSize, true},
                                           RoundTrip{WorkMode::ModeTT, fastModeLargeSize, true},
                                           RoundTrip{WorkMode::ModeGR, fastModeLargeSize, true}),
                         roundTripName);

// Output is named by the caller, so a body with no header, or a header with no name, must still
// decrypt.
TEST_F(PipelineTest, DecryptsABodyWithoutHeaderOrWithANamelessOne) {
    const QString source = path(QStringLiteral("data.bin"));
    const QByteArray plain = randomBytes(3000);
    writeFile(source, plain);
    const QByteArray cipher = readFile(encrypted(WorkMode::ModeDS, source));
    const QByteArray body = cipher.mid(MakeFileHeader(QStringLiteral("data.bin")).size());

    // The first input is the bare body; the second is the body after a header built with no name.
    for (const QByteArray& file : {body, MakeFileHeader(std::nullopt) + body}) {
        const QString input = path(QStringLiteral("data.bin.crypt"));
        writeFile(input, file);
        const QString output = path(QStringLiteral("data.out"));
        ASSERT_TRUE(run(EncOperation::OpDecrypt, WorkMode::ModeDS, input, output));
        EXPECT_TRUE(readFile(output) == plain);
    }
}

TEST_F(PipelineTest, ExactMultipleOfTheChunkEndsWithAnEmptyLastChunk) {
    const QString source = path(QStringLiteral("two.bin"));
    writeFile(source, randomBytes(2 * fileChunk));
    encrypted(WorkMode::ModeDS, source);
    // Two full chunks, then the read of 0 bytes at the end: three reports, the last one complete.
    EXPECT_EQ(m_ui.progressFractions(), (QList<double>{0.5, 1.0, 1.0}));
}

// An empty source fails as a read error and leaves no output file.
TEST_F(PipelineTest, EmptySourceIsAReadError) {
    const QString source = path(QStringLiteral("empty.bin"));
    writeFile(source, {});
    m_ui.expectMessage(QStringLiteral("Ошибка"), QStringLiteral("Exception: Ошибка при чтении файла."));
    EXPECT_FALSE(run(EncOperation::OpEncrypt, WorkMode::ModeDS, source, path(QStringLiteral("out.vnx")), true));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out.vnx"))));
}

TEST_F(PipelineTest, WrongPassPhraseOrGroupFailsWithTheLibraryMessageAndLeavesNoOutput) {
    const QString source = path(QStringLiteral("secret.txt"));
    writeFile(source, randomBytes(5000));
    const QString byPhrase = encrypted(WorkMode::ModeDS, source);
    expectDecryptFails(WorkMode::ModeDS, byPhrase, wrongKeysMessage, QStringLiteral("another phrase"));
    // A DS file under TT mode fails with the same message as a wrong phrase.
    expectDecryptFails(WorkMode::ModeTT, byPhrase, wrongKeysMessage);

    const QString byGroup = path(QStringLiteral("group.vnx"));
    ASSERT_TRUE(run(EncOperation::OpEncrypt, WorkMode::ModeGR, source, byGroup, true));
    // A group-encrypted file fails under another group.
    expectDecryptFails(WorkMode::ModeGR, byGroup, wrongKeysMessage, passPhrase, otherGroup);
}

TEST_F(PipelineTest, FlippedBodyByteGivesTheIntegrityMessage) {
    const QString source = path(QStringLiteral("doc.txt"));
    writeFile(source, randomBytes(4000));
    const QString cipher = encrypted(WorkMode::ModeDS, source);
    QByteArray bytes = readFile(cipher);
    // Flips the low bit of the byte 100 from the end, which lies inside the body of a 4000-byte
    // source.
    bytes[bytes.size() - 100] = static_cast<char>(bytes.at(bytes.size() - 100) ^ 0x01);
    writeFile(cipher, bytes);
    expectDecryptFails(WorkMode::ModeDS, cipher, decryptFailurePrefix + integrityMessage);
}

TEST_F(PipelineTest, AnotherDeviceCannotDecrypt) {
    const QString source = path(QStringLiteral("mine.txt"));
    writeFile(source, randomBytes(2000));
    const QString cipher = encrypted(WorkMode::ModeDS, source);

    // Swaps device 1 for device 2 and puts device 1 back at the end for the tests that follow.
    rig().remove(1);
    rig().insert(2);
    // The cached PIN belongs to the first device: the second one asks for its own.
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    expectDecryptFails(WorkMode::ModeDS, cipher, wrongKeysMessage);
    rig().remove(2);
    rig().insert(1);
}

// Presses "Прервать" once the given share of the file is done.
class CancellingInteraction : public ScriptedInteraction {
public:
    // Presses the cancel button on every progress report at or past m_at, after recording that
    // report.
    explicit CancellingInteraction(double at) : m_at(at) {}
    void updateFileProgress(double fraction, int secondsLeft) override {
        ScriptedInteraction::updateFileProgress(fraction, secondsLeft);
        if (fraction >= m_at) pressFileProgressCancel();
    }

private:
    double m_at;
};

TEST_F(PipelineTest, CancelMidFileLeavesNothingInTheWorkingDirectory) {
    const QString source = path(QStringLiteral("long.bin"));
    // 50 chunks, so a cancel at 0.3 stops well before half.
    writeFile(source, randomBytes(50 * fileChunk));
    CancellingInteraction ui(0.3);
    CardContext context{ui, ui, m_reader, m_groups, [](int) {}};
    ui.expectMessage(QStringLiteral("Предупреждение"), durationQuestion(50 * fileChunk));
    ui.expectMessage(QStringLiteral("Ошибка"), QStringLiteral("Операция прервана"));
    // The output is placed in the working directory, so the emptiness check proves it was removed.
    const QString output = QDir(getAppDir()).filePath(QStringLiteral("long.bin.vnx"));
    const FileJob job{EncOperation::OpEncrypt,
                      source,
                      50 * fileChunk,
                      output,
                      mapWorkMode(WorkMode::ModeDS, SecretText(passPhrase), {}),
                      false};
    EXPECT_FALSE(runFileJob(context, job, m_pipeline));
    // The last report stays under 0.5, so the cancel took effect within a few chunks.
    EXPECT_LT(ui.progressFractions().last(), 0.5);
    EXPECT_TRUE(QDir(appDirPath()).isEmpty());
}

TEST_F(PipelineTest, DecliningTheDurationQuestionSendsNothing) {
    const QString source = path(QStringLiteral("slow.bin"));
    writeFile(source, randomBytes(9000));
    m_ui.expectMessage(QStringLiteral("Предупреждение"), durationQuestion(9000), Interaction::answerCancel);
    const FileJob job{EncOperation::OpEncrypt,
                      source,
                      9000,
                      path(QStringLiteral("slow.vnx")),
                      mapWorkMode(WorkMode::ModeDS, SecretText(passPhrase), {}),
                      false};
    // Declining fails the job with no output and no progress report.
    EXPECT_FALSE(runFileJob(m_context, job, m_pipeline));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("slow.vnx"))));
    EXPECT_TRUE(m_ui.progressFractions().isEmpty());
}

TEST_F(PipelineTest, WakeLockIsHeldForTheOperationAndReleasedOnEveryEnding) {
    const qint64 size = 20 * fileChunk;
    const QString source = path(QStringLiteral("awake.bin"));
    writeFile(source, randomBytes(size));
    const QString cipher = encrypted(WorkMode::ModeDS, source, true);
    const QString output = QDir(getAppDir()).filePath(QStringLiteral("awake.out"));
    const FileJob encryption{EncOperation::OpEncrypt,
                             source,
                             size,
                             output,
                             mapWorkMode(WorkMode::ModeDS, SecretText(passPhrase), {}),
                             false};
    const FileJob wrongDecryption{EncOperation::OpDecrypt,
                                  cipher,
                                  QFileInfo(cipher).size(),
                                  output,
                                  mapWorkMode(WorkMode::ModeDS, SecretText(QStringLiteral("another phrase")), {}),
                                  false};
    const QString declined = Interaction::answerCancel;
    const QString accepted = Interaction::answerOk;
    // Fractions never exceed 1.0, so 2.0 never triggers a cancel.
    constexpr double never = 2.0;

    struct Ending {
        const char* name;
        FileJob job;
        QString durationAnswer;  // only a normal encryption asks
        double cancelAt;
        std::optional<QString> error;
        bool reportsProgress;
    };
    // Four endings: success, failure at the first chunk, cancel at 0.3 and a declined question.
    // Each must turn the wake lock on once and off once.
    const Ending endings[] = {
        {"success", encryption, accepted, never, std::nullopt, true},
        {"failure", wrongDecryption, {}, never, wrongKeysMessage, false},  // refused at the first chunk
        {"cancel", encryption, accepted, 0.3, QStringLiteral("Операция прервана"), true},
        {"declined question", encryption, declined, never, std::nullopt, false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        CancellingInteraction ui(ending.cancelAt);
        CardContext context{ui, ui, m_reader, m_groups, [](int) {}};
        // {} leaves durationAnswer null, so the failing decryption queues no question.
        if (!ending.durationAnswer.isNull())
            ui.expectMessage(QStringLiteral("Предупреждение"), durationQuestion(size), ending.durationAnswer);
        if (ending.error) ui.expectMessage(QStringLiteral("Ошибка"), *ending.error);
        // Only an ending with no error and an accepted question succeeds.
        const bool succeeded = !ending.error && ending.durationAnswer != declined;
        EXPECT_EQ(runFileJob(context, ending.job, m_pipeline), succeeded);
        EXPECT_EQ(ui.wakeLockChanges(), (QList<bool>{true, false}));
        EXPECT_EQ(ui.progressFractions().isEmpty(), !ending.reportsProgress);
        EXPECT_TRUE(ui.wakeLockHeldThroughProgress());
        // Removes the output so that every ending starts without it.
        QFile::remove(output);
    }
}

}  // namespace
