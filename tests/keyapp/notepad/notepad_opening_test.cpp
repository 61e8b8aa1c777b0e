// SPDX-License-Identifier: GPL-3.0-or-later
// How the opening fails and whom it asks, against a stand-in device whose notepad answers are set per test.
#include "device_fixture.h"
#include "notepad/notepad_flows.h"
#include "reader_secrets.h"

namespace {

using hostkit::EncodableList;
using hostkit::EncodableValue;

class NotepadOpeningTest : public DeviceFixture {
protected:
    NotepadOpeningTest() { plantCachedPin(m_reader, testPin, snA); }

    // Replaces the device's notepad information answer with a two-item list: the area size, then
    // the policy.
    void answerNoteInfo(int size, int policy) {
        m_device.overrideReply("GetNoteInf", EncodableList{EncodableValue(size), EncodableValue(policy)});
    }
};

TEST_F(NotepadOpeningTest, FailuresAreShownWithTheirReason) {
    const struct {
        const char* name;
        int version;
        EncodableList noteInfo;
        std::vector<uint8_t> header;
        QString text;
    } cases[] = {
        {"no notepad information",
         5,
         {},
         {},
         QStringLiteral("Ошибка обработки блокнота! Ошибка чтения информации о Блокноте!")},
        {"an area of only the header",
         5,
         {EncodableValue(30), EncodableValue(1)},
         std::vector<uint8_t>(30, 0),
         QStringLiteral("Ошибка обработки блокнота! OK -1")},
        {"no header",
         5,
         {EncodableValue(12448), EncodableValue(1)},
         std::vector<uint8_t>(8, 0),
         QStringLiteral("Ошибка обработки блокнота! OK 101")},
        // The stand-in refuses to make the notepad file of an old device.
        {"a device of version 3 whose notepad cannot be made",
         3,
         {},
         {},
         QStringLiteral("Ошибка обработки блокнота! OK 1")},
    };
    // Set once for all cases; it is the answer any case that tries to make a notepad file gets.
    m_device.overrideReply("CreateNote", EncodableValue(120));
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Each case attaches a fresh card of its own version, so one case's device does not carry
        // into the next.
        FakeDevicePlugin::Card card = cardWith(snA);
        card.version = item.version;
        m_device.attach({card});
        // Cleared on each pass so the version the reader cached for the previous case is not
        // reused.
        m_reader.current_card_ver = 0;
        // An empty list stands for a device that gives no notepad information, an empty header for
        // one that gives no bytes.
        m_device.overrideReply("GetNoteInf", item.noteInfo);
        m_device.overrideReply("ReadNote", item.header);
        // Each failure must show exactly this error text; expectAllShown then checks that it
        // appeared.
        m_ui.expectMessage(QStringLiteral("Ошибка"), item.text);
        EXPECT_FALSE(NotepadOpen(m_context));
        m_ui.expectAllShown();
    }
}

TEST_F(NotepadOpeningTest, ANotepadGuardedByItsPasswordAsksForIt) {
    // Policy 2 makes opening ask for the notepad's own password before anything else.
    answerNoteInfo(12448, 2);
    // The first prompt gets no answer, which must end the opening before any notepad bytes are
    // read.
    m_ui.expectPasswordPrompt(PasMode::ModePasNote, {});
    EXPECT_FALSE(NotepadOpen(m_context));
    EXPECT_EQ(m_device.count("ReadNote"), 0);

    // On the second try the prompt is answered and the header is all zeros, which is enough for
    // the opening to succeed with the policy and slot size the information gave.
    m_device.overrideReply("ReadNote", std::vector<uint8_t>(30, 0));
    m_ui.expectPasswordPrompt(PasMode::ModePasNote, {QStringLiteral("note")});
    const auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    EXPECT_EQ(notepad->policy, NotepadPolicyMode::ModePolicyNote);
    EXPECT_EQ(notepad->slotSize, 6209);
}

}  // namespace
