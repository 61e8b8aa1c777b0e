// SPDX-License-Identifier: GPL-3.0-or-later
// The form's file branch: choosing, naming, the completion question, saving and sharing.

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>

#include "base/app_dir.h"
#include "form_fixture.h"
#include "parse_enc_file/parse_enc_file.h"
#include "platform/desktop_services.h"

namespace {

// The scripted dialogs compare titles and texts, so these must match what the form shows exactly.
const QString titleMessage = QStringLiteral("Сообщение");
const QString encryptedQuestion = QStringLiteral(
    "Файл успешно зашифрован.\r\nЕго можно сохранить на диск или "
    "отправить.\r\nПри нажатии на 'Отправить' файл не будет сохранён "
    "на диске.");

// Fixture where one press encrypts, because the repeated phrase is off. The save dialog starts in
// the saved folder, which the fixture creates beforehand.
class FormFileTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        m_settings.askRepeatPasPhr = false;
        ASSERT_TRUE(QDir().mkpath(saveDir()));
        // Also the start folder that SavingNeverReplacesAndNamesTheFreeName expects the save
        // dialog to open in.
        m_settings.defDirPath = saveDir();
    }

    QString saveDir() const { return path(QStringLiteral("saved")); }

    // Encrypts source in fast mode (no duration question) and saves the result into the save folder, where it
    // should be named savedName.
    QString encryptAndSave(EncryptionForm& form, const QString& source, const QString& savedName) {
        // Expectations are queued in the order the form shows them: the completion question, then
        // the save dialog's folder, then the saved-as message. The question gets the default
        // answer, which leads to saving. answerCancel leads to sharing instead, as
        // SendingKeepsTheWorkingCopyForTheShareTarget shows.
        form.takeFile(source, EncOperation::OpEncrypt);
        form.setFastMode(true);
        form.setPassPhraseField(QStringLiteral("pp"));
        m_dialogs.expectMessage(titleMessage, encryptedQuestion);
        m_dialogs.saveFolders.push_back(saveDir());
        m_dialogs.expectMessage(titleMessage, savedAs(QStringLiteral("зашифрован"), savedName));
        form.EncryptButPress();
        // In file mode the encrypted area holds the saved file's path.
        return form.encryptedText();
    }

    // %1 is the verb for the operation that was done and %2 is the final file name.
    static QString savedAs(const QString& done, const QString& name) {
        return QStringLiteral("Файл успешно %1 и сохранён под именем: %2").arg(done, name);
    }
};

// The save dialog asks for a folder, opening in the default one, and names the file it saves; a name taken there
// gets the first free "(n)", so there is never a question whether to replace.
TEST_F(FormFileTest, SavingNeverReplacesAndNamesTheFreeName) {
    // A name with a space and more than one dot. The save folder already holds the .vnx name the
    // encryption would produce.
    const QString source = path(QStringLiteral("отчёт 2024.txt"));
    writeFile(source, randomBytes(3000));
    writeFile(QDir(saveDir()).filePath(QStringLiteral("отчёт 2024.txt.vnx")), "older");
    EncryptionForm& ds = form(WorkMode::ModeDS);
    EXPECT_EQ(ds.buttonLabel(), QStringLiteral("Зашифровать"));

    // The number goes before the first extension: "отчёт 2024.txt.vnx" becomes "отчёт
    // 2024(1).txt.vnx".
    const QString saved = encryptAndSave(ds, source, QStringLiteral("отчёт 2024(1).txt.vnx"));
    EXPECT_EQ(m_dialogs.saveTitles, QStringList{QStringLiteral("Сохранить отчёт 2024.txt.vnx в:")});
    EXPECT_EQ(m_dialogs.saveStarts, QStringList{saveDir()});
    EXPECT_EQ(saved, QDir(saveDir()).filePath(QStringLiteral("отчёт 2024(1).txt.vnx")));
    // The existing file keeps its bytes.
    EXPECT_EQ(readFile(QDir(saveDir()).filePath(QStringLiteral("отчёт 2024.txt.vnx"))), QByteArray("older"));
    // appDirPath() is the working directory; saving moves the result out of it.
    EXPECT_TRUE(QDir(appDirPath()).isEmpty()) << "the working copy moved";
    // In file mode the button label gains a second line.
    EXPECT_EQ(ds.buttonLabel(), QStringLiteral("Зашифровать\r\nфайл"));

    // The saved path is shared with the generic binary MIME type.
    ds.share(true);
    EXPECT_EQ(m_dialogs.shared, QStringList{saved + QStringLiteral(" application/octet-stream")});
}

// Three header names are tried: one climbing to the parent, one with a subfolder and an empty one.
// For each, the decrypted file is named after the input file without .vnx ("evil.bin") and lands
// in the chosen folder.
TEST_F(FormFileTest, HostileHeaderNamesNeverEscapeTheWorkingDirectory) {
    const QString source = path(QStringLiteral("plain.txt"));
    const QByteArray plain = randomBytes(2500);
    writeFile(source, plain);
    EncryptionForm& ds = form(WorkMode::ModeDS);
    const QByteArray cipher = readFile(encryptAndSave(ds, source, QStringLiteral("plain.txt.vnx")));
    // The header length comes from MakeFileHeader for the same name, so that the body can be cut
    // off and given another header.
    const QByteArray body = cipher.mid(MakeFileHeader(QStringLiteral("plain.txt")).size());

    const QStringList hostile = {QStringLiteral("../escaped"), QStringLiteral("sub/escaped"), QString()};
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        const QString input = path(QStringLiteral("evil.bin.vnx"));
        writeFile(input, MakeFileHeader(name) + body);
        ds.takeFile(input, EncOperation::OpDecrypt);
        EXPECT_EQ(ds.buttonLabel(), QStringLiteral("Расшифровать\r\nфайл"));
        ds.setPassPhraseField(QStringLiteral("pp"));
        // One save folder and one message are queued per round, because each round saves once.
        m_dialogs.saveFolders.push_back(saveDir());
        m_dialogs.expectMessage(titleMessage, savedAs(QStringLiteral("расшифрован"), QStringLiteral("evil.bin")));
        ds.EncryptButPress();
        EXPECT_EQ(m_dialogs.saveTitles.last(), QStringLiteral("Сохранить evil.bin в:"));
        EXPECT_EQ(QFileInfo(ds.plainText()).absolutePath(), QFileInfo(saveDir()).absoluteFilePath());
        EXPECT_TRUE(readFile(ds.plainText()) == plain);
        // Removed so that the next round saves under "evil.bin" again instead of a "(1)" name.
        QFile::remove(ds.plainText());
    }
    // No file named escaped may exist beside the test files or in their parent folder.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("escaped"))));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path(QStringLiteral(".."))).absoluteFilePath() + "/escaped"));
}

TEST_F(FormFileTest, CancelledSaveOfADecryptionKeepsNothing) {
    const QString source = path(QStringLiteral("notes.txt"));
    writeFile(source, randomBytes(100));
    EncryptionForm& ds = form(WorkMode::ModeDS);
    const QString cipher = encryptAndSave(ds, source, QStringLiteral("notes.txt.vnx"));

    ds.takeFile(cipher, EncOperation::OpDecrypt);
    ds.setPassPhraseField(QStringLiteral("pp"));
    // nullopt answers the save dialog as cancelled.
    m_dialogs.saveFolders.push_back(std::nullopt);
    m_dialogs.expectMessage(titleMessage, QStringLiteral("Действие отменено"));
    ds.EncryptButPress();
    EXPECT_EQ(m_dialogs.saveTitles.last(), QStringLiteral("Сохранить notes.txt в:"));
    // After a cancelled save, the decrypted working copy must not stay behind.
    EXPECT_TRUE(QDir(appDirPath()).isEmpty());
}

TEST_F(FormFileTest, SendingKeepsTheWorkingCopyForTheShareTarget) {
    const QString source = path(QStringLiteral("photo.jpg"));
    writeFile(source, randomBytes(1500));
    EncryptionForm& tt = form(WorkMode::ModeTT);
    tt.takeFile(source, EncOperation::OpEncrypt);
    tt.setFastMode(true);
    tt.setPassPhraseField(QStringLiteral("pp"));
    // answerCancel to the completion question chooses sending over saving.
    m_dialogs.expectMessage(titleMessage, encryptedQuestion, Interaction::answerCancel);
    tt.EncryptButPress();
    // The working directory holds the shared copy, under the source name plus .vnx.
    const QString working = QDir(appDirPath()).filePath(QStringLiteral("photo.jpg.vnx"));
    EXPECT_EQ(m_dialogs.shared, QStringList{working + QStringLiteral(" application/octet-stream")});
    EXPECT_TRUE(QFileInfo::exists(working));
    // A snackbar warns that the result will not be kept.
    EXPECT_EQ(m_dialogs.shownOfKind(QStringLiteral("snackbar")).last().text,
              QStringLiteral("Получившийся файл не сохранится"));

    // Any edit of the plain text leaves file mode and deletes the working copy.
    tt.plainEdited(QStringLiteral("photo.jpg!"));
    EXPECT_FALSE(tt.fileMode()) << "typing leaves file mode";
    EXPECT_FALSE(QFileInfo::exists(working)) << "and empties the working directory";
}

// "Отправить" on a desktop where nothing takes the file (offscreen opens nothing, and no xdg tool is found): the
// result, still only in the working directory, is saved through the save dialog instead of being lost. A saved file
// that nothing takes from the side column is only reported.
TEST_F(FormFileTest, AResultNothingTakesIsSavedInsteadOfLost) {
    const QString source = path(QStringLiteral("scan.png"));
    writeFile(source, randomBytes(700));
    const QTemporaryDir noTools;
    const QByteArray savedPath = qgetenv("PATH");
    // With PATH pointing to an empty temporary folder, no external tool can be found; savedPath
    // restores it at the end.
    qputenv("PATH", QFile::encodeName(noTools.path()));
    QSettings settings(path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    DesktopServices desktop(nullptr, settings, std::chrono::seconds(1));
    // Shares are recorded by the fixture and then go on to the real desktop services.
    m_dialogs.shareThrough = &desktop;
    EncryptionForm& ds = form(WorkMode::ModeDS);
    ds.takeFile(source, EncOperation::OpEncrypt);
    ds.setFastMode(true);
    ds.setPassPhraseField(QStringLiteral("pp"));
    m_dialogs.expectMessage(titleMessage, encryptedQuestion, Interaction::answerCancel);
    // The share fails with this error, which offers saving. The save dialog and the saved-as
    // message follow.
    m_dialogs.expectMessage(QStringLiteral("Ошибка"),
                            QStringLiteral("Произошла ошибка: нет приложения, чтобы отправить файл scan.png.vnx\r\n"
                                           "Файл не сохранён на диске: сохраните его, иначе результат будет потерян."));
    m_dialogs.saveFolders.push_back(saveDir());
    m_dialogs.expectMessage(titleMessage, savedAs(QStringLiteral("зашифрован"), QStringLiteral("scan.png.vnx")));
    ds.EncryptButPress();
    m_dialogs.expectAllShown();
    // The second message shown is the error, and its only button is the save button.
    EXPECT_EQ(m_dialogs.shownOfKind(QStringLiteral("message"))[1].buttons, QStringList{QStringLiteral("Сохранить")});
    const QString saved = QDir(saveDir()).filePath(QStringLiteral("scan.png.vnx"));
    EXPECT_EQ(ds.encryptedText(), saved);
    EXPECT_GT(readFile(saved).size(), 700);
    EXPECT_TRUE(QDir(appDirPath()).isEmpty()) << "the working copy moved";
    // The result was saved, so no snackbar warns about losing it.
    EXPECT_TRUE(m_dialogs.shownOfKind(QStringLiteral("snackbar")).isEmpty());

    // Sharing the saved file again fails the same way, but the error now carries no save offer.
    m_dialogs.expectMessage(QStringLiteral("Ошибка"),
                            QStringLiteral("Произошла ошибка: нет приложения, чтобы отправить файл scan.png.vnx"));
    ds.share(true);
    // Both attempts were recorded, the failed one included.
    EXPECT_EQ(m_dialogs.shared.size(), 2);
    // Restored so that later tests in the same process see the original PATH.
    qputenv("PATH", savedPath);
}

TEST_F(FormFileTest, NoFileChosenAndMissingFile) {
    EncryptionForm& ds = form(WorkMode::ModeDS);
    const QString missing = path(QStringLiteral("missing.bin"));
    m_dialogs.expectMessage(QStringLiteral("Ошибка"), QStringLiteral("Файл не найден: ") + missing);
    // A missing path shows its own error naming the path, and the form stays out of file mode.
    ds.takeFile(missing, EncOperation::OpEncrypt);
    EXPECT_FALSE(ds.fileMode());
}

}  // namespace
