// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "card_exchange.h"
#include "test_secrets.h"

using namespace devicesimtest;
using testsupport::defaultCardOptions;

namespace {

class GroupCommands : public ::testing::Test {
protected:
    void SetUp() override {
        for (devicesim::VirtualCard* card : {&m_admin, &m_joiner, &m_stranger}) {
            login(*card);
        }
    }
    // Because ASSERT_EQ sits inside a helper, a wrong PIN returns only from this function. The
    // test is marked failed, but SetUp still goes on to log in the next card.
    static void login(devicesim::VirtualCard& card) {
        selectApplication(card);
        ASSERT_EQ(verify(card, 0x05, testsupport::kPin), 0x9000);
    }
    // Only the status word comes back. The data is the group name followed by the phrase, each
    // packed by field64.
    static uint16_t create(devicesim::VirtualCard& card, std::string_view name, std::string_view phrase) {
        return send(card, withLc("80 3A 01 00", concat({field64(name), field64(phrase)}))).sw;
    }
    // The whole answer is returned because its data is the join request, which the administrator's
    // card later receives through invite.
    static Answer request(devicesim::VirtualCard& card, std::string_view phrase) {
        return send(card, withLc("80 3C 01 00", field64(phrase)));
    }
    // The invitation command acts on the selected group, so the group is selected by name first. A
    // failed selection is only recorded, and the invitation is still sent so the card's own answer
    // to it reaches the caller.
    static Answer invite(devicesim::VirtualCard& card, std::string_view group, const Bytes& request) {
        EXPECT_EQ(send(card, withLc("80 3A 04 00", field64(group))).sw, 0x9000);
        return send(card, withLc("80 3C 02 00", request));
    }
    // The invitation bytes go first, unchanged. Then come the name the accepting card will use for
    // the group locally, and the phrase, which is checked against the one the request was made
    // with.
    static uint16_t accept(devicesim::VirtualCard& card, const Bytes& invitation, std::string_view name,
                           std::string_view phrase) {
        return send(card, withLc("80 3C 03 00", concat({invitation, field64(name), field64(phrase)}))).sw;
    }
    // Portions are fetched until one comes back with no data, and their bytes are joined in order.
    // The limit of 20 portions turns a listing that never ends into a test failure instead of an
    // endless loop. Each portion must fit the 256 data bytes of a short answer.
    static Bytes list(devicesim::VirtualCard& card) {
        Bytes all;
        for (int portions = 0; portions < 20; ++portions) {
            const Answer portion = send(card, "90 3A 06 00 00");
            EXPECT_EQ(portion.sw, 0x9000);
            if (portion.data.empty()) {
                return all;
            }
            EXPECT_LE(portion.data.size(), 256u);
            all.insert(all.end(), portion.data.begin(), portion.data.end());
        }
        // Reached only when all 20 portions carried data.
        ADD_FAILURE() << "the listing never ended";
        return all;
    }

    // Each card gets a different argument to defaultCardOptions, so they are three separate
    // devices. A join request made on one card is foreign to the others.
    devicesim::VirtualCard m_admin{defaultCardOptions(1)};
    devicesim::VirtualCard m_joiner{defaultCardOptions(2)};
    devicesim::VirtualCard m_stranger{defaultCardOptions(3)};
};

// The cases run in order against one card, so later cases depend on earlier ones. "A" exists until
// the rename moves it to "Bcd", and the phrase change and the delete must then name "Bcd".
TEST_F(GroupCommands, ManagementStatusWords) {
    ASSERT_EQ(create(m_admin, "A", "phrase"), 0x9000);
    struct Case {
        const char* what;
        Bytes apdu;
        uint16_t sw;
    };
    // The failing cases come before the rename, so "rename onto a taken name" still finds "A" and
    // renames it onto itself. The invitation case gets 0x6A88 because no group has been selected
    // on this card in this session.
    const Case cases[] = {
        {"create an existing name", withLc("80 3A 01 00", concat({field64("A"), field64("x")})), 0x6984},
        {"create with an empty name", withLc("80 3A 01 00", concat({field64(""), field64("x")})), 0x6A80},
        {"create with a short field", withLc("80 3A 01 00", field64("B")), 0x6700},
        {"rename an unknown group", withLc("80 3A 03 00", concat({field64("Z"), field64("Y")})), 0x6A88},
        {"rename onto a taken name", withLc("80 3A 03 00", concat({field64("A"), field64("A")})), 0x6984},
        {"delete an unknown group", withLc("80 3A 02 00", field64("Z")), 0x6A88},
        {"select an unknown group", withLc("80 3A 04 00", field64("Z")), 0x6A88},
        {"change the phrase of an unknown group", withLc("80 3A 05 00", concat({field64("Z"), field64("p")})), 0x6A88},
        {"invitation without a selected group", withLc("80 3C 02 00", concat({Bytes{1}, Bytes(32, 0)})), 0x6A88},
        {"rename", withLc("80 3A 03 00", concat({field64("A"), field64("Bcd")})), 0x9000},
        {"change the phrase", withLc("80 3A 05 00", concat({field64("Bcd"), field64("new")})), 0x9000},
        {"delete", withLc("80 3A 02 00", field64("Bcd")), 0x9000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send(m_admin, c.apdu).sw, c.sw) << c.what;
    }
    // The reset drops the presented PIN. With the application selected again but no VERIFY, both
    // creating and listing are refused with 0x6982.
    m_admin.reset();
    selectApplication(m_admin);
    EXPECT_EQ(create(m_admin, "C", "x"), 0x6982);
    EXPECT_EQ(send(m_admin, "90 3A 06 00 00").sw, 0x6982);
}

TEST_F(GroupCommands, ListingComesInPortionsOfWholeRecordsUpToTheLimit) {
    // A fresh card has no groups, so the very first portion is empty.
    EXPECT_TRUE(list(m_admin).empty());
    int created = 0;
    // Groups are created until the card refuses one. The bound of 100 stops the loop if the card
    // never fills up.
    while (create(m_admin, "group " + std::to_string(created), "p") == 0x9000) {
        ++created;
        ASSERT_LT(created, 100);
    }
    EXPECT_EQ(created, 16);
    // Sixteen is the card's limit. A seventeenth group is refused with 0x6A84, whatever its name.
    EXPECT_EQ(create(m_admin, "one more", "p"), 0x6A84);
    const Bytes all = list(m_admin);
    // Each record is 65 bytes: the 64-byte name field plus one role byte, as the joiner's listing
    // below shows. Sixteen groups give 16 × 65 = 1040 bytes. Record 0 starts with the 'g' of
    // "group 0", and its role byte at index 64 is 0x01 for the card that created it.
    ASSERT_EQ(all.size(), 16u * 65);
    EXPECT_EQ(all[0], 'g');
    EXPECT_EQ(all[64], 0x01) << "administrator";
    // Once the empty portion has closed a listing, the next listing starts again from the first
    // record.
    EXPECT_EQ(list(m_admin), all) << "a finished listing starts over";
}

TEST_F(GroupCommands, JoinTransfersTheGroupKeyAndMembersCannotAdminister) {
    ASSERT_EQ(create(m_admin, "team", "group phrase"), 0x9000);
    // The request is tied to the phrase it was made with and must fit in 127 bytes.
    const Answer joinRequest = request(m_joiner, "group phrase");
    ASSERT_EQ(joinRequest.sw, 0x9000);
    EXPECT_LE(joinRequest.data.size(), 127u);
    const Answer invitation = invite(m_admin, "team", joinRequest.data);
    ASSERT_EQ(invitation.sw, 0x9000);
    ASSERT_EQ(invitation.data.size(), 36u);

    // A wrong phrase gives 0x63C0 and does not use up the pending join, since the right phrase
    // still succeeds below. A card with no request of its own gets 0x6985. Even after it makes
    // one, the invitation fails with 0x63C0 because it answers the joiner's request, not the
    // stranger's.
    EXPECT_EQ(accept(m_joiner, invitation.data, "ours", "wrong phrase"), 0x63C0);
    EXPECT_EQ(accept(m_stranger, invitation.data, "ours", "group phrase"), 0x6985) << "no request made there";
    ASSERT_EQ(request(m_stranger, "group phrase").sw, 0x9000);
    EXPECT_EQ(accept(m_stranger, invitation.data, "ours", "group phrase"), 0x63C0) << "another device's invitation";
    ASSERT_EQ(accept(m_joiner, invitation.data, "ours", "group phrase"), 0x9000);
    // The joiner lists the group under its local name "ours" with role byte 0x00, unlike the
    // creator's 0x01.
    EXPECT_EQ(list(m_joiner), concat({field64("ours"), Bytes{0x00}}));

    // Messages go both ways while each card names the group by its own local name. That works only
    // if both hold the same group key. The second round passes an empty string where the first
    // passed "today".
    const Bytes plain = textBytes("for the whole group");
    const Answer sealed = encryptMessage(m_admin, Mode::Gr, "today", plain, "team");
    EXPECT_EQ(decryptMessage(m_joiner, Mode::Gr, "today", sealed.data, "ours").data, plain);
    const Answer back = encryptMessage(m_joiner, Mode::Gr, "", plain, "ours");
    EXPECT_EQ(decryptMessage(m_admin, Mode::Gr, "", back.data, "team").data, plain);

    // A member may neither change the phrase nor invite (both 0x6985). Bytes that are not a
    // request are refused as 0x6A80 even on the member's card, so the request's form is checked
    // before the member's rights.
    EXPECT_EQ(send(m_joiner, withLc("80 3A 05 00", concat({field64("ours"), field64("x")}))).sw, 0x6985);
    const Answer strangerRequest = request(m_stranger, "group phrase");
    EXPECT_EQ(invite(m_joiner, "ours", strangerRequest.data).sw, 0x6985);
    EXPECT_EQ(send(m_joiner, withLc("80 3C 02 00", hex("02 03"))).sw, 0x6A80) << "not a request";
}

TEST_F(GroupCommands, InvitationFollowsTheGroupPhraseAndAcceptRefusesTakenNames) {
    ASSERT_EQ(create(m_admin, "team", "old"), 0x9000);
    ASSERT_EQ(create(m_joiner, "mine", "x"), 0x9000);
    // The request is made with "fresh", a phrase the administrator's group does not have until the
    // next line.
    const Answer joinRequest = request(m_joiner, "fresh");
    // The administrator adopts the requester's phrase, as the QR exchange does.
    ASSERT_EQ(send(m_admin, withLc("80 3A 05 00", concat({field64("team"), field64("fresh")}))).sw, 0x9000);
    const Answer invitation = invite(m_admin, "team", joinRequest.data);
    // "mine" is already a group on the joiner's card, so 0x6984 refuses it. The join stays
    // pending, because the same invitation is still accepted two lines later.
    EXPECT_EQ(accept(m_joiner, invitation.data, "mine", "fresh"), 0x6984);
    // Thirty-five bytes, one fewer than an invitation, are refused as malformed before any phrase
    // check.
    EXPECT_EQ(accept(m_joiner, Bytes(35, 0), "other", "fresh"), 0x6A80);
    EXPECT_EQ(accept(m_joiner, invitation.data, "other", "fresh"), 0x9000);
    // After one successful accept, the same invitation fails even under an unused name.
    EXPECT_EQ(accept(m_joiner, invitation.data, "third", "fresh"), 0x6985) << "the pending join is used up";
}

}  // namespace
