// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "card_exchange.h"
#include "test_secrets.h"

using namespace devicesimtest;
using testsupport::defaultCardOptions;

namespace {

// Verifies the PIN (reference 5) and then the PUK (reference 7); the export, import and wipe
// commands below run after this.
void loginWithPuk(devicesim::VirtualCard& card) {
    selectApplication(card);
    ASSERT_EQ(verify(card, 0x05, testsupport::kPin), 0x9000);
    ASSERT_EQ(verify(card, 0x07, testsupport::kPuk), 0x9000);
}

// Reads 90 34 01 until a portion comes back empty. The size check before push_back stops after at
// most 101 portions, so a card that never ends cannot loop forever; any portion within 255 bytes
// fits one import Lc.
std::vector<Bytes> exportPortions(devicesim::VirtualCard& card) {
    std::vector<Bytes> portions;
    while (true) {
        const Answer portion = send(card, "90 34 01 00 00");
        EXPECT_EQ(portion.sw, 0x9000);
        if (portion.sw != 0x9000 || portion.data.empty() || portions.size() > 100) {
            return portions;
        }
        EXPECT_LE(portion.data.size(), 255u);
        portions.push_back(portion.data);
    }
}

// Sends every portion with 90 34 02 00 and returns the first failing status. Otherwise it returns
// the status of the closing 80 34 02 00, which is all an empty list sends.
uint16_t importPortions(devicesim::VirtualCard& card, const std::vector<Bytes>& portions) {
    for (const Bytes& portion : portions) {
        if (uint16_t sw = send(card, withLc("90 34 02 00", portion)).sw; sw != 0x9000) {
            return sw;
        }
    }
    return send(card, "80 34 02 00 00").sw;
}

// Both cards are logged in with PIN and PUK. The source gets five groups, "group 0" to "group 4",
// each with phrase "p", and policy 11 through 80 32 02, so the export carries groups and policy as
// well as keys.
class Duplicate : public ::testing::Test {
protected:
    void SetUp() override {
        loginWithPuk(m_source);
        loginWithPuk(m_target);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(
                send(m_source, withLc("80 3A 01 00", concat({field64("group " + std::to_string(i)), field64("p")}))).sw,
                0x9000);
        }
        ASSERT_EQ(send(m_source, "80 32 02 00 00").sw, 0x9000) << "policy 11 travels too";
    }

    devicesim::VirtualCard m_source{defaultCardOptions(1)};
    devicesim::VirtualCard m_target{defaultCardOptions(2)};
};

TEST_F(Duplicate, ImportMakesTheTargetEncryptAndDecryptLikeTheSource) {
    const std::vector<Bytes> portions = exportPortions(m_source);
    ASSERT_GE(portions.size(), 2u);
    ASSERT_EQ(importPortions(m_target, portions), 0x9000);
    // After import the target reads back policy 0x11, as set on the source.
    EXPECT_EQ(send(m_target, "80 32 01 00 00").data, hex("11"));

    const Bytes plain = textBytes("the same card twice");
    for (Mode mode : {Mode::Ds, Mode::Tt, Mode::Gr}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const Answer bySource = encryptMessage(m_source, mode, "pp", plain, "group 3");
        EXPECT_EQ(decryptMessage(m_target, mode, "pp", bySource.data, "group 3").data, plain);
        const Answer byTarget = encryptMessage(m_target, mode, "pp", plain, "group 3");
        EXPECT_EQ(decryptMessage(m_source, mode, "pp", byTarget.data, "group 3").data, plain);
    }
}

// One flipped bit, a lone first portion and an empty list each give 0x6A80, as does a card with
// another admin code. The target then still opens a message it sealed earlier, so none of the
// refused imports changed it.
TEST_F(Duplicate, DamagedIncompleteOrForeignExportsAreRefused) {
    std::vector<Bytes> portions = exportPortions(m_source);
    ASSERT_GE(portions.size(), 2u);
    const Answer before = encryptMessage(m_target, Mode::Ds, "", textBytes("keep me"));

    std::vector<Bytes> damaged = portions;
    // Needs the first portion to hold at least 21 bytes.
    damaged[0][20] ^= 0x01;
    EXPECT_EQ(importPortions(m_target, damaged), 0x6A80);
    EXPECT_EQ(importPortions(m_target, {portions.front()}), 0x6A80);
    EXPECT_EQ(importPortions(m_target, {}), 0x6A80);

    devicesim::CardOptions foreign = defaultCardOptions(3);
    foreign.adminCode = *devicesim::parseAdminCode("FEDCBA9876543210");
    devicesim::VirtualCard foreignCard(foreign);
    loginWithPuk(foreignCard);
    EXPECT_EQ(importPortions(foreignCard, portions), 0x6A80) << "another access code, another transport key";

    EXPECT_EQ(decryptMessage(m_target, Mode::Ds, "", before.data).data, textBytes("keep me")) << "target unchanged";

    // After reset neither PIN nor PUK is verified, so both import and export get 0x6982.
    m_target.reset();
    selectApplication(m_target);
    EXPECT_EQ(send(m_target, withLc("90 34 02 00", portions[0])).sw, 0x6982);
    EXPECT_EQ(send(m_target, "90 34 01 00 00").sw, 0x6982);
}

// On a fresh card the wipe (80 38 00) is refused until the erase password (reference 9) is
// verified. On the source, logged in with the PUK in SetUp, the wipe empties the group list and
// sets the policy to 0x05. It also makes old Ds messages unreadable but keeps the PIN.
TEST_F(Duplicate, WipeNeedsTheEraseOrPukAndRemovesTheUserContent) {
    const Answer sealed = encryptMessage(m_source, Mode::Ds, "", textBytes("gone"));
    devicesim::VirtualCard card(defaultCardOptions(4));
    selectApplication(card);
    EXPECT_EQ(send(card, "80 38 00 00 00").sw, 0x6982);
    ASSERT_EQ(verify(card, 0x09, testsupport::kErasePassword), 0x9000);
    EXPECT_EQ(send(card, "80 38 00 00 00").sw, 0x9000);

    ASSERT_EQ(send(m_source, "80 38 00 00 00").sw, 0x9000);
    EXPECT_EQ(send(m_source, "90 3A 06 00 00").data.size(), 0u);
    EXPECT_EQ(send(m_source, "80 32 01 00 00").data, hex("05"));
    EXPECT_EQ(decryptMessage(m_source, Mode::Ds, "", sealed.data).sw, 0x63C0);
    EXPECT_EQ(verify(m_source, 0x05, testsupport::kPin), 0x9000) << "secrets stay";
}

class StateFile : public ::testing::Test {
protected:
    // The directory name joins the process id and the test name, so concurrent runs and tests do
    // not share a state file; TearDown removes it.
    void SetUp() override {
        m_dir =
            std::filesystem::temp_directory_path() / ("virel-state-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_options = defaultCardOptions();
        m_options.stateFile = m_dir / "card.state";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
    devicesim::CardOptions m_options;
};

// The inner scope ends the first card before its file is inspected and reopened. The reopened card
// must keep the PUK failure status, the PIN, group "kept" and its Gr message. It must also keep
// the pending join request, which a separate admin card then answers.
TEST_F(StateFile, CardSurvivesARestartWithKeysGroupsCountersAndPendingJoin) {
    Answer sealed;
    Answer joinRequest;
    {
        devicesim::VirtualCard card(m_options);
        selectApplication(card);
        // A wrong PUK yields 0x63C4; after the restart, a VERIFY of reference 7 with no data
        // reports the same 0x63C4.
        ASSERT_EQ(verify(card, 0x07, "00000000"), 0x63C4);
        ASSERT_EQ(verify(card, 0x05, testsupport::kPin), 0x9000);
        ASSERT_EQ(send(card, withLc("80 3A 01 00", concat({field64("kept"), field64("p")}))).sw, 0x9000);
        sealed = encryptMessage(card, Mode::Gr, "x", textBytes("durable"), "kept");
        joinRequest = send(card, withLc("80 3C 01 00", field64("join phrase")));
    }
    // The state file must not be readable by others.
    EXPECT_EQ(std::filesystem::status(*m_options.stateFile).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
    std::ifstream text(*m_options.stateFile);
    const std::string content((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(hexText(textBytes(testsupport::kPin))), std::string::npos)
        << "the PIN is not stored as it is";

    // With a state file already present, the reopened card still takes kPin, so the new pin option
    // plays no part.
    devicesim::CardOptions other = m_options;
    other.pin = "9999";  // options do not matter once the card exists
    devicesim::VirtualCard card(other);
    selectApplication(card);
    EXPECT_EQ(send(card, "00 20 00 07 00").sw, 0x63C4);
    ASSERT_EQ(verify(card, 0x05, testsupport::kPin), 0x9000);
    EXPECT_EQ(decryptMessage(card, Mode::Gr, "x", sealed.data, "kept").data, textBytes("durable"));

    devicesim::VirtualCard admin(defaultCardOptions(5));
    selectApplication(admin);
    ASSERT_EQ(verify(admin, 0x05, testsupport::kPin), 0x9000);
    ASSERT_EQ(send(admin, withLc("80 3A 01 00", concat({field64("later"), field64("join phrase")}))).sw, 0x9000);
    ASSERT_EQ(send(admin, withLc("80 3A 04 00", field64("later"))).sw, 0x9000);
    // The admin card, holding group "later" with the same join phrase, turns the join request into
    // an invitation. The restarted card accepts it with 80 3C 03 only if its pending request
    // survived.
    const Answer invitation = send(admin, withLc("80 3C 02 00", joinRequest.data));
    EXPECT_EQ(send(card, withLc("80 3C 03 00", concat({invitation.data, field64("later"), field64("join phrase")}))).sw,
              0x9000);
}

// A two-digit PIN makes the constructor throw invalid_argument before any state file exists. A
// file with content that is not a card makes it throw runtime_error.
TEST_F(StateFile, UnusableOptionsAndDamagedFilesAreReported) {
    devicesim::CardOptions shortPin = m_options;
    shortPin.pin = "12";
    EXPECT_THROW(devicesim::VirtualCard{shortPin}, std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(*m_options.stateFile));
    std::ofstream(*m_options.stateFile) << "not a card\n";
    EXPECT_THROW(devicesim::VirtualCard{m_options}, std::runtime_error);
}

}  // namespace
