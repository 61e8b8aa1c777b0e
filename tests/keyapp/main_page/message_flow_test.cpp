// SPDX-License-Identifier: GPL-3.0-or-later
// The form's button for messages: the checks before every operation and the message round trip on the device.

#include "form_fixture.h"

namespace {

// Titles and texts are compared exactly by the scripted dialogs.
const QString titleError = QStringLiteral("Ошибка");
const QString emptyWarning = QStringLiteral(
    "Внимание!!! Парольная фраза пустая. Нажмите ОК для продолжения операции "
    "или Отмена, если хотите ввести парольную фразу.");
const QString message = QStringLiteral("Привет, ВИРЕЛ!");

using MessageFlowTest = FormTest;

// Encrypts message with the pass phrase typed twice, as the repeat state wants it.
QString encryptTwice(EncryptionForm& form, const QString& phrase) {
    form.plainEdited(message);
    form.setPassPhraseField(phrase);
    form.EncryptButPress();
    EXPECT_TRUE(form.repeatState());
    EXPECT_TRUE(form.encryptedText().isEmpty());
    form.setPassPhraseField(phrase);
    form.EncryptButPress();
    return form.encryptedText();
}

TEST_F(MessageFlowTest, RepeatStateThenEncryptAndDecryptBack) {
    EncryptionForm& ds = form(WorkMode::ModeDS);
    const QString cipher = encryptTwice(ds, QStringLiteral("фраза"));
    ASSERT_FALSE(cipher.isEmpty());
    // A successful encryption copies the cipher exactly once; the recording copier collects it in
    // m_copied.
    EXPECT_EQ(m_copied, QStringList{cipher});
    EXPECT_TRUE(ds.repeatState()) << "after a successful comparison the form stays in the repeat state";
    // One progress dialog, from the second press only.
    EXPECT_EQ(m_dialogs.shownOfKind(QStringLiteral("progress")).size(), 1) << "the first press sends nothing";

    // Clearing resets the repeat state as well as the areas.
    ds.clearAll();
    EXPECT_FALSE(ds.repeatState());
    // A paste into the empty area: the whole clipboard text.
    ds.encryptedEdited(cipher.left(10), cipher);
    EXPECT_EQ(ds.encryptedText(), cipher);
    EXPECT_EQ(ds.operation(), EncOperation::OpDecrypt);
    ds.setPassPhraseField(QStringLiteral("фраза"));
    ds.EncryptButPress();
    // A single press decrypts.
    EXPECT_EQ(ds.plainText(), message) << "decryption never asks for a repetition";

    // Copying after decryption copies the plain text and confirms it with a snackbar.
    ds.copyAll(false);
    EXPECT_EQ(m_copied.last(), message);
    ASSERT_FALSE(m_dialogs.shownOfKind(QStringLiteral("snackbar")).isEmpty());
    EXPECT_EQ(m_dialogs.shownOfKind(QStringLiteral("snackbar")).last().text,
              QStringLiteral("Скопировано в буфер обмена"));
}

// Pressing a second time with a different phrase shows the error, leaves the repeat state and
// empties both the phrase and the output.
TEST_F(MessageFlowTest, DifferentRepetitionLeavesTheRepeatState) {
    EncryptionForm& tt = form(WorkMode::ModeTT);
    tt.plainEdited(message);
    tt.setPassPhraseField(QStringLiteral("one"));
    tt.EncryptButPress();
    tt.setPassPhraseField(QStringLiteral("two"));
    m_dialogs.expectMessage(titleError, QStringLiteral("Ошибка: парольные фразы не совпадают"));
    tt.EncryptButPress();
    EXPECT_FALSE(tt.repeatState());
    EXPECT_TRUE(tt.passPhraseField().isEmpty());
    EXPECT_TRUE(tt.encryptedText().isEmpty());
}

// An empty phrase is warned about. Cancel stops before anything reaches the device. OK encrypts at
// once, with no repeat state.
TEST_F(MessageFlowTest, EmptyPassPhraseIsWarnedAboutOnceAndNeverRepeated) {
    EncryptionForm& ds = form(WorkMode::ModeDS);
    ds.plainEdited(message);
    m_dialogs.expectMessage(QStringLiteral("Предупреждение"), emptyWarning, Interaction::answerCancel);
    ds.EncryptButPress();
    EXPECT_TRUE(ds.encryptedText().isEmpty());
    EXPECT_TRUE(m_dialogs.shownOfKind(QStringLiteral("progress")).isEmpty()) << "nothing was sent";

    m_dialogs.expectMessage(QStringLiteral("Предупреждение"), emptyWarning);
    ds.EncryptButPress();
    EXPECT_FALSE(ds.encryptedText().isEmpty());
    EXPECT_FALSE(ds.repeatState());

    // With both settings off, one press encrypts a non-empty phrase.
    m_settings.askNullPasPhr = false;
    m_settings.askRepeatPasPhr = false;
    ds.plainEdited(message + QLatin1Char('!'));
    ds.setPassPhraseField(QStringLiteral("x"));
    ds.EncryptButPress();
    EXPECT_FALSE(ds.encryptedText().isEmpty()) << "without the settings the first press encrypts";
}

TEST_F(MessageFlowTest, GroupModeNeedsAGroupAndSendsNoPassPhrase) {
    EncryptionForm& gr = form(WorkMode::ModeGR);
    gr.plainEdited(message);
    gr.setPassPhraseField(QStringLiteral("typed in another mode"));
    // Without a selected group the press stops at this error.
    m_dialogs.expectMessage(titleError, QStringLiteral("Ошибка: не выбрана группа для операции"));
    gr.EncryptButPress();

    // loadGroups reads the rig's two groups (m_groups).
    gr.loadGroups();
    ASSERT_EQ(gr.groups().size(), 2);
    gr.setSelectedGroup(gr.groups().first().groupName);
    gr.EncryptButPress();
    const QString cipher = gr.encryptedText();
    ASSERT_FALSE(cipher.isEmpty());

    // A fresh GR form replaces gr, so the selection is made again before decrypting.
    EncryptionForm& again = form(WorkMode::ModeGR);
    again.setSelectedGroup(m_groups.first().groupName);
    // With nullopt as the clipboard, the text is taken as given, with no paste detection.
    again.encryptedEdited(cipher, std::nullopt);
    again.EncryptButPress();
    EXPECT_EQ(again.plainText(), message);
}

TEST_F(MessageFlowTest, WrongPassPhraseShowsTheLibraryMessage) {
    m_settings.askRepeatPasPhr = false;
    EncryptionForm& ds = form(WorkMode::ModeDS);
    ds.plainEdited(message);
    ds.setPassPhraseField(QStringLiteral("right"));
    ds.EncryptButPress();
    const QString cipher = ds.encryptedText();
    ds.clearAll();
    ds.encryptedEdited(cipher, std::nullopt);
    ds.setPassPhraseField(QStringLiteral("wrong"));
    // The device refuses the session (63C0); the form shows the library's text for it as it is.
    m_dialogs.expectMessage(titleError,
                            QStringLiteral("Ошибка: Невозможно расшифровать данные. Возможно неверная парольная "
                                           "фраза/неверная группа/не тот носитель Вирел."));
    ds.EncryptButPress();
    EXPECT_TRUE(ds.plainText().isEmpty());
}

// The operation follows the last edited area. A change of several characters at once counts as a
// paste and takes the whole clipboard text. One typed character or a shorter text stays as edited.
// An empty area clears the operation.
TEST_F(MessageFlowTest, EditsChooseTheOperationAndOnlyPastesTakeTheClipboard) {
    EncryptionForm& ds = form(WorkMode::ModeDS);
    EXPECT_EQ(ds.operation(), EncOperation::OpUnknown);
    ds.plainEdited(QStringLiteral("a"));
    EXPECT_EQ(ds.operation(), EncOperation::OpEncrypt);
    EXPECT_EQ(ds.buttonLabel(), QStringLiteral("Зашифровать"));

    ds.encryptedEdited(QStringLiteral("A"), QStringLiteral("CLIPBOARD"));
    EXPECT_EQ(ds.encryptedText(), QStringLiteral("A")) << "one typed character is not a paste";
    EXPECT_TRUE(ds.plainText().isEmpty());
    EXPECT_EQ(ds.buttonLabel(), QStringLiteral("Расшифровать"));
    // "A" to "A1234" adds four characters at once, so the area becomes the clipboard text even
    // though the two differ.
    ds.encryptedEdited(QStringLiteral("A1234"), QStringLiteral("CLIPBOARD"));
    EXPECT_EQ(ds.encryptedText(), QStringLiteral("CLIPBOARD"));
    ds.encryptedEdited(QStringLiteral("CLIP"), QStringLiteral("OTHER TEXT"));
    EXPECT_EQ(ds.encryptedText(), QStringLiteral("CLIP")) << "deleting a selection keeps the area";
    ds.encryptedEdited(QString(), QStringLiteral("OTHER TEXT"));
    EXPECT_EQ(ds.operation(), EncOperation::OpUnknown);
    ds.EncryptButPress();
    EXPECT_TRUE(m_dialogs.shown().isEmpty()) << "nothing to do";
}

}  // namespace
