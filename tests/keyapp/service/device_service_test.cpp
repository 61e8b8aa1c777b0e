// SPDX-License-Identifier: GPL-3.0-or-later
// Wiping the device and changing its DS key against a virtual device on the rig.

#include "service/device_service.h"

#include "base/work_mode.h"
#include "card_utils/group_list.h"
#include "device_rig.h"
#include "reader_secrets.h"

namespace {

// Drives wipeDevice and changeDsKey against a device that FreshDeviceRigTest rebuilds before every
// case, so each test starts with the test groups on the device and a PIN cached in m_reader. Each
// test scripts the dialogs it expects on m_ui in the order they must appear, runs the flow, then
// calls expectAllShown to check that every scripted dialog was used. The effect is then observed
// through a separately connected reader: DS text encrypted before the operation must no longer
// decrypt, while freshly encrypted text still round-trips. The warning texts are kept here word
// for word, so a changed wording fails the tests.
const QString wipeWarning = QStringLiteral(
    "Внимание! Все ключи и группы будут удалены. Расшифрование ранее зашифрованных сообщений с помощью данного "
    "экземпляра ВИРЕЛ будет невозможно!\r\nНажмите 'ОК' для подтверждения действия.");
const QString dsKeyWarning = QStringLiteral(
    "Внимание! Ключ ДС будет сменён. Расшифрование ранее зашифрованных сообщений с помощью режима ДС будет "
    "невозможно!\r\nНажмите 'ОК' для подтверждения действия.");
const QString message = QStringLiteral("до очистки");
// The DS work mode as the int that the reader's encrypt and decrypt calls take.
constexpr int ds = static_cast<int>(WorkMode::ModeDS);

class DeviceServiceTest : public FreshDeviceRigTest {
protected:
    // A reader client of its own with the PIN presented, as after a start.
    std::unique_ptr<ReaderConnection> connectedReader() {
        // A client separate from m_reader that presents the PIN itself, so its results do not rely
        // on the PIN cached in the fixture's reader.
        auto reader = std::make_unique<ReaderConnection>(messenger(), [](int) {});
        EXPECT_EQ(reader->readerConnect(m_ui), 0);
        EXPECT_EQ(reader->readerVerifyPin(SecretText(testPin)), 0);
        return reader;
    }

    // Passes an empty secret and an empty last argument; the tests treat an empty result as a
    // failed decryption.
    QString encryptDs() { return connectedReader()->readerEncryptMes(message, ds, SecretText(), QString()); }
    QString decryptDs(const QString& cipher) {
        return connectedReader()->readerDecryptMes(cipher, ds, SecretText(), QString());
    }
};

TEST_F(DeviceServiceTest, WipeWithTheErasePasswordRemovesGroupsKeysAndCachedSecrets) {
    const QString cipher = encryptDs();
    ASSERT_EQ(decryptDs(cipher), message);
    // Fills m_groups from the device, so the wipe can be shown to empty it.
    GetGroupList(m_context);
    ASSERT_FALSE(m_groups.isEmpty());

    // Script order matters: first the warning, then the erase-password prompt answered with the
    // test erase password, then the confirmation.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), wipeWarning)
        .expectPasswordPrompt(PasMode::ModeClear, {testErasePassword})
        .expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Все данные с ВИРЕЛ удалены"));
    EXPECT_TRUE(wipeDevice(m_context));
    m_ui.expectAllShown();

    EXPECT_TRUE(m_groups.isEmpty());
    // Wiping also drops the PIN cached for the reader.
    EXPECT_TRUE(cachedPin(m_reader).isEmpty()) << "the next operation asks for the PIN again";
    EXPECT_TRUE(connectedReader()->readerGetGroupList().isEmpty());
    EXPECT_TRUE(decryptDs(cipher).isEmpty()) << "texts encrypted before the wipe stay locked";
    EXPECT_EQ(decryptDs(encryptDs()), message) << "the device works with its new keys";
}

TEST_F(DeviceServiceTest, DeclinedWarningOrCancelledPromptLeavesTheDeviceAlone) {
    GetGroupList(m_context);
    const int groups = m_groups.size();
    ASSERT_GT(groups, 0);
    // The first wipe is cancelled at the warning. The second gets past the warning, but its
    // password prompt is given an empty answer list.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), wipeWarning, Interaction::answerCancel)
        .expectMessage(QStringLiteral("Предупреждение"), wipeWarning)
        .expectPasswordPrompt(PasMode::ModeClear, {});
    EXPECT_FALSE(wipeDevice(m_context));
    EXPECT_FALSE(wipeDevice(m_context));
    m_ui.expectAllShown();
    EXPECT_EQ(m_groups.size(), groups);
    // Neither refused wipe touched the cached PIN.
    EXPECT_FALSE(cachedPin(m_reader).isEmpty());
    EXPECT_EQ(connectedReader()->readerGetGroupList().size(), groups);
}

TEST_F(DeviceServiceTest, NewDsKeyWithThePukLocksOlderDsTexts) {
    const QString cipher = encryptDs();
    m_ui.expectMessage(QStringLiteral("Предупреждение"), dsKeyWarning)
        .expectPasswordPrompt(PasMode::ModePUK, {QStringLiteral("00000000"), testPuk})
        .expectMessage(QStringLiteral("Ошибка"), QStringLiteral("Ошибка: Неверный пароль. Осталось попыток:  4"))
        .expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Ключ ДС сменён"));
    EXPECT_TRUE(changeDsKey(m_context));
    m_ui.expectAllShown();
    // The DS key has changed, so text encrypted before the change no longer decrypts.
    EXPECT_TRUE(decryptDs(cipher).isEmpty());
    EXPECT_EQ(decryptDs(encryptDs()), message);
}

}  // namespace
