// SPDX-License-Identifier: GPL-3.0-or-later
// The change page's checks, and each change and unblock against a virtual device on the rig.

#include "passwords/password_change.h"

#include "device_rig.h"

namespace {

// The device's length message, expected on the new-value field when the new value has fewer than
// four characters.
const QString tooShort = QStringLiteral("Ошибка: Пароль неправильной длины. Минимальная длина пароля 4 символа.");

// Each case gives a mode, the three entered texts in the order current, new and repetition, and
// the problem text for each field. An empty text means no problem, so the last case expects all
// three empty.
TEST(PasswordChangeChecks, EachFieldNamesItsProblem) {
    const struct {
        PasChangeMode mode;
        QStringList entered;
        PasswordChangeProblems expected;
    } cases[] = {
        {PasChangeMode::changePIN,
         {"", "", ""},
         {"Необходимо ввести ПИН", "Необходимо ввести новый ПИН", "Необходимо повторно ввести новый ПИН"}},
        {PasChangeMode::unblockPIN, {"", "5678", "5678"}, {"Необходимо ввести PUK", "", ""}},
        {PasChangeMode::unblockPasNote,
         {"12345678", "", ""},
         {"", "Необходимо ввести новый Пароль Блокнота", "Необходимо повторно ввести новый Пароль Блокнота"}},
        // Letter case counts; the device's wording has no space before "не".
        {PasChangeMode::changeClear,
         {"55555555", "abcd", "ABCD"},
         {"", "", "Введённые значения нового Пароль очисткине совпадают"}},
        // Too short for the device: refused before the current value is spent on it.
        {PasChangeMode::changePUK, {"12345678", "123", "123"}, {"", tooShort, ""}},
        {PasChangeMode::changePasNote, {"7777", "8888", "8888"}, {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(pasChangeTexts(entry.mode).pageTitle.toStdString());
        // The list's order maps onto the entry: element 0 is the current value, 1 the new value
        // and 2 the repetition.
        const PasswordChangeEntry entered{SecretText(entry.entered.at(0)), SecretText(entry.entered.at(1)),
                                          SecretText(entry.entered.at(2))};
        const PasswordChangeProblems problems = checkPasswordChange(entry.mode, entered);
        EXPECT_EQ(problems.current, entry.expected.current);
        EXPECT_EQ(problems.newValue, entry.expected.newValue);
        EXPECT_EQ(problems.repetition, entry.expected.repetition);
        // none() is compared with the expected record's none(), so a case whose three texts are
        // all empty must also report none() as true.
        EXPECT_EQ(problems.none(), entry.expected.none());
    }
}

// Changes and unblocks here alter the rig's secrets; verify() checks their effect on a connection
// of its own.
class PasswordChangeTest : public FreshDeviceRigTest {
protected:
    // The success message for the mode is registered before the call, so a successful change has
    // to show exactly that text; the return value is changePassword's.
    bool change(PasChangeMode mode, const QString& current, const QString& newValue) {
        m_ui.expectMessage(QStringLiteral("Сообщение"), pasChangeTexts(mode).successMessage);
        return changePassword(m_context, mode, SecretText(current), SecretText(newValue));
    }

    // Presents a secret on a fresh connection and answers the device's result.
    int64_t verify(PasMode mode, const QString& entered) {
        const SecretText secret(entered);
        // A new ReaderConnection per check means no secret cached by an earlier connection takes
        // part in the device's answer; the callback argument ignores whatever it gets.
        ReaderConnection reader(messenger(), [](int) {});
        // A failed connect answers -1, which matches neither 0 nor 108, so callers see a failure
        // rather than a false accept.
        if (reader.readerConnect(m_ui) != 0) return -1;
        switch (mode) {
            case PasMode::ModePIN:
                return reader.readerVerifyPin(secret);
            case PasMode::ModePUK:
                return reader.readerVerifyPUK(secret);
            case PasMode::ModeClear:
                return reader.readerVerifyClear(secret);
            case PasMode::ModePasNote:
                return reader.readerVerifyNotePas(secret);
        }
        // Only reached when mode is none of the four listed values.
        return -1;
    }

    // Presents the value "0000" up to five times, stopping early at the first answer of 108, then
    // asserts that one more presentation also answers 108.
    void block(PasMode mode) {
        for (int attempt = 0; attempt < 5 && verify(mode, QStringLiteral("0000")) != 108; ++attempt) {
        }
        ASSERT_EQ(verify(mode, QStringLiteral("0000")), 108);
    }
};

// For each secret the change starts from the rig's value for it; afterwards the new value must
// answer 0 and the old one must not.
TEST_F(PasswordChangeTest, EachSecretChangesTheOldFailsAndTheNewWorks) {
    const struct {
        PasChangeMode mode;
        PasMode secret;
        QString current;
        QString newValue;
    } cases[] = {
        {PasChangeMode::changePIN, PasMode::ModePIN, testPin, QStringLiteral("5678")},
        {PasChangeMode::changePUK, PasMode::ModePUK, testPuk, QStringLiteral("87654321")},
        {PasChangeMode::changeClear, PasMode::ModeClear, testErasePassword, QStringLiteral("66666666")},
        {PasChangeMode::changePasNote, PasMode::ModePasNote, testNotePassword, QStringLiteral("8888")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(pasChangeTexts(entry.mode).pageTitle.toStdString());
        // ASSERT rather than EXPECT, so a failed change stops the test before the verify calls
        // read a secret that never changed.
        ASSERT_TRUE(change(entry.mode, entry.current, entry.newValue));
        EXPECT_EQ(verify(entry.secret, entry.newValue), 0);
        EXPECT_NE(verify(entry.secret, entry.current), 0);
    }
    // One success message per case was registered by change(), and all four must have been shown.
    m_ui.expectAllShown();
}

TEST_F(PasswordChangeTest, BlockedSecretsAreUnblockedWithThePuk) {
    const struct {
        PasChangeMode mode;
        PasMode secret;
    } cases[] = {{PasChangeMode::unblockPIN, PasMode::ModePIN}, {PasChangeMode::unblockPasNote, PasMode::ModePasNote}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(pasChangeTexts(entry.mode).pageTitle.toStdString());
        // The secret is blocked first, then unblocked with testPuk and given "2468", which must
        // then verify with 0.
        block(entry.secret);
        ASSERT_TRUE(change(entry.mode, testPuk, QStringLiteral("2468")));
        EXPECT_EQ(verify(entry.secret, QStringLiteral("2468")), 0);
    }
}

// A wrong current value makes changePassword answer false and show the device's error text, tries
// count included.
TEST_F(PasswordChangeTest, WrongCurrentValueShowsTheDevicesTextWithTheTriesLeftAndKeepsThePage) {
    m_ui.expectMessage(QStringLiteral("Ошибка"), QStringLiteral("Ошибка: Неверный пароль. Осталось попыток:  2"));
    EXPECT_FALSE(changePassword(m_context, PasChangeMode::changePIN, SecretText(QStringLiteral("0000")),
                                SecretText(QStringLiteral("5678"))));
    m_ui.expectAllShown();
    // The old PIN still answers 0, so the refused change left it in place.
    EXPECT_EQ(verify(PasMode::ModePIN, testPin), 0) << "the PIN is unchanged";
}

}  // namespace
