// SPDX-License-Identifier: GPL-3.0-or-later
#include "dubl_rig.h"

#include "base/work_mode.h"

namespace {

// The plain text behind every sample; expectDecrypts compares each decryption with it, so a copy
// passes only if it gives back exactly this text.
const QString samplePlain = QStringLiteral("копия должна это прочесть");
// Pass phrase of the phrase-based samples; encryptSamples and expectDecrypts must both use it, or
// even the source would fail to decrypt.
const QString samplePhrase = QStringLiteral("фраза");
// Flags value passed unchanged to both readerEncryptFile and readerDecryptFile; the two calls must
// agree on it.
constexpr int fileFlags = 0x301;

}  // namespace

// Each routine builds a fresh Notepad, so nothing carries over between a read and a write;
// AFailedSaveLeavesNoBackupGroupOnTheMainDevice takes the read routine from here to wrap or
// restore it.
NotepadCopy notepadRoutines() {
    return {[](QByteArray& bytes, ReaderConnection& client) { return Notepad().DublNoteGet(bytes, client); },
            [](const QByteArray& bytes, ReaderConnection& client) { return Notepad().DublNoteSet(bytes, client); }};
}

// One table holding one record of two fields; tests compare notepadOf with a fresh call of this,
// so it must return equal content every time.
QList<NotepadTable> sampleTables() {
    NotepadRecord record;
    record.fields << NotepadRecordField(QStringLiteral("Сайт"), QStringLiteral("example.org"),
                                        NotepadColumnType::TypeURL)
                  << NotepadRecordField(QStringLiteral("Пароль"), QStringLiteral("секрет"),
                                        NotepadColumnType::TypeSecret);
    return {NotepadTable{QStringLiteral("Пароли"), {record}}};
}

// Every prompt handler in these tests uses this substring check to choose device 1; if the prompt
// wording changed, the default handler would attach device 2 instead.
bool asksForMainDevice(const QString& prompt) { return prompt.contains(QStringLiteral("основное устройство")); }

// m_dubl gets callbacks that capture this; the prompt callback reads m_onPrompt only when it is
// called, so the default set in the body and any later reassignment by a test take effect.
DublRigTest::DublRigTest()
    : m_dubl{m_ui,
             m_platform,
             messenger(),
             m_groups,
             notepadRoutines(),
             [this](const QString& text) {
                 // Tests take the copied request from here, as m_clipboard.first(), for backup
                 // step 2.
                 m_clipboard << text;
                 // The request is known only now: its message is expected from here on.
                 m_ui.expectMessage(QStringLiteral("Сообщение"),
                                    QStringLiteral("Нижеприведенные данные необходимо ввести в форму при "
                                                   "формировании файла для резервирования. Данные автоматически "
                                                   "скопированы в буфер обмена. \r\n\r\nДанные для отправки:\r\n") +
                                        text);
             },
             [this](const QString& text, const std::function<std::optional<QString>()>&) {
                 // Each prompt is recorded in order so tests can compare the whole sequence; the
                 // second argument is ignored, and the handler's result decides whether the flow
                 // goes on.
                 m_prompts << text;
                 return m_onPrompt(text);
             },
             [](int) {}} {
    // Default: the main-device prompt leaves device 1 alone in the rig, and any other prompt
    // leaves device 2 alone.
    m_onPrompt = [this](const QString& prompt) {
        attach({asksForMainDevice(prompt) ? 1u : 2u});
        return true;
    };
    // A stale cache entry, so that tests can check that a flow which touched another device
    // emptied m_groups.
    m_groups.append(GroupRecord{QStringLiteral("cached"), false});
}

// Only changes are sent to the rig: a device is inserted or removed only when wanted differs from
// m_attached. For example, going from {1} to {2} removes 1 and inserts 2. Indices other than 1 and
// 2 in the list are ignored, and slot 0 of m_attached is unused.
void DublRigTest::attach(std::initializer_list<unsigned> devices) {
    for (unsigned index : {1u, 2u}) {
        const bool wanted = std::find(devices.begin(), devices.end(), index) != devices.end();
        if (m_attached[index] == wanted) continue;
        if (wanted)
            rig().insert(index);
        else
            rig().remove(index);
        m_attached[index] = wanted;
    }
}

// The client is separate from the one the flows use. Its checks are EXPECT, so a failed connect or
// PIN still returns the reader and the test goes on.
std::unique_ptr<ReaderConnection> DublRigTest::connectTo(unsigned index) {
    attach({index});
    auto reader = std::make_unique<ReaderConnection>(messenger(), [](int) {});
    EXPECT_EQ(reader->readerConnect(m_ui), 0);
    EXPECT_EQ(reader->readerVerifyPin(SecretText(testPin)), 0);
    return reader;
}

// The notepad is read before its tables are replaced, so the write starts from the device's
// current note state; each ASSERT returns early on failure.
void DublRigTest::storeNotepad(unsigned index) {
    auto reader = connectTo(index);
    Notepad notepad;
    ASSERT_EQ(notepad.ReadNote(*reader, reader->readerGetNoteInf()), 0);
    notepad.tables = sampleTables();
    ASSERT_EQ(notepad.WriteNote(*reader), 0);
}

// A valid notepad is stored first so there is a header to damage. XOR with 0xFF changes every bit
// of byte 5, so the stored byte always differs from the original.
void DublRigTest::breakNotepadChecksum(unsigned index) {
    storeNotepad(index);
    auto reader = connectTo(index);
    QByteArray header = reader->readerReadNote(0, NotepadHeader::size);
    ASSERT_EQ(header.size(), NotepadHeader::size);
    constexpr int checksumAt = 5;
    header[checksumAt] = static_cast<char>(header[checksumAt] ^ 0xFF);
    ASSERT_EQ(reader->readerWriteNote(0, header), 0);
}

// On a failed read this still returns whatever tables the Notepad holds, which gives the "none"
// case for a device that never stored one.
QList<NotepadTable> DublRigTest::notepadOf(unsigned index) {
    auto reader = connectTo(index);
    Notepad notepad;
    EXPECT_EQ(notepad.ReadNote(*reader, reader->readerGetNoteInf()), 0);
    return notepad.tables;
}

// mid(1) drops the first character of each listed entry, so the names compare directly with
// testGroup and otherGroup.
QStringList DublRigTest::groupsOf(unsigned index) {
    QStringList names;
    for (const QString& entry : connectTo(index)->readerGetGroupList()) names << entry.mid(1);
    return names;
}

// All samples come from device index over one connection. The group cipher texts are appended in
// the order testGroup, otherGroup, which expectDecrypts relies on.
SourceSamples DublRigTest::encryptSamples(unsigned index) {
    auto reader = connectTo(index);
    SourceSamples samples;
    samples.ds =
        reader->readerEncryptMes(samplePlain, static_cast<int>(WorkMode::ModeDS), SecretText(samplePhrase), {});
    samples.tt =
        reader->readerEncryptMes(samplePlain, static_cast<int>(WorkMode::ModeTT), SecretText(samplePhrase), {});
    for (const QString& group : {testGroup, otherGroup})
        samples.groups << reader->readerEncryptMes(samplePlain, static_cast<int>(WorkMode::ModeGR), {}, group);
    // 5000 random bytes, so a decryption that loses or alters data cannot match by chance.
    samples.fileContent = randomBytes(5000);
    const QString encrypted = path(QStringLiteral("sample.vnx"));
    EXPECT_EQ(reader->readerEncryptFile(samples.fileContent, encrypted, static_cast<int>(WorkMode::ModeDS),
                                        SecretText(samplePhrase), {}, fileFlags),
              0);
    samples.fileBody = readFile(encrypted);
    // An empty result from any sample counts as a failed encryption.
    EXPECT_FALSE(samples.ds.isEmpty() || samples.tt.isEmpty() || samples.groups.contains(QString()) ||
                 samples.fileBody.isEmpty());
    return samples;
}

// Each check names the device, so a failure shows whether the copy or the source broke.
void DublRigTest::expectDecrypts(unsigned index, const SourceSamples& samples) {
    auto reader = connectTo(index);
    EXPECT_EQ(reader->readerDecryptMes(samples.ds, static_cast<int>(WorkMode::ModeDS), SecretText(samplePhrase), {}),
              samplePlain)
        << "DS on device " << index;
    EXPECT_EQ(reader->readerDecryptMes(samples.tt, static_cast<int>(WorkMode::ModeTT), SecretText(samplePhrase), {}),
              samplePlain)
        << "TT on device " << index;
    // Must list the groups in encryptSamples' order; the loop below indexes this array by the
    // sample's position, so at most two group samples can be checked.
    const QString groups[] = {testGroup, otherGroup};
    for (int at = 0; at < samples.groups.size(); ++at)
        EXPECT_EQ(reader->readerDecryptMes(samples.groups.at(at), static_cast<int>(WorkMode::ModeGR), {}, groups[at]),
                  samplePlain)
            << "GR " << groups[at].toStdString() << " on device " << index;
    // The device index in the file name keeps each device's output apart.
    const QString decrypted = path(QStringLiteral("sample-%1.out").arg(index));
    EXPECT_EQ(reader->readerDecryptFile(samples.fileBody, decrypted, static_cast<int>(WorkMode::ModeDS),
                                        SecretText(samplePhrase), {}, fileFlags),
              0);
    EXPECT_EQ(readFile(decrypted), samples.fileContent) << "file on device " << index;
}

// Step 1 of a backup; with the default m_onPrompt its connection prompt attaches device 2. An
// empty request means the step failed.
QString DublRigTest::requestFromReserve() {
    const QString request = CreateDublRequest(m_dubl, SecretText(backupPhrase), SecretText(testPin));
    EXPECT_FALSE(request.isEmpty());
    return request;
}
