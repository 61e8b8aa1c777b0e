// SPDX-License-Identifier: GPL-3.0-or-later
// The lock's decisions with a clock the test moves: when idleness locks, and what a lock does with work pending.
#include "base/session_lock.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <chrono>
#include <optional>

#include "base/pending_work.h"

namespace {

using namespace std::chrono_literals;

class SessionLockTest : public ::testing::Test {
protected:
    SessionLock::Actions actions() {
        return {[this] { ++m_secured; }, [this] { return m_mayLeave; }, [this] { ++m_left; }};
    }

    // The time passes without input; the idle timer, where it runs, comes due.
    void idleFor(std::chrono::milliseconds time) {
        m_now += time;
        if (m_lock.idleTimerRunning()) m_lock.checkIdle();
    }

    std::chrono::milliseconds m_now{1000};
    int m_secured = 0;
    int m_left = 0;
    bool m_mayLeave = true;
    PendingWork m_pendingWork;
    SessionLock m_lock{m_pendingWork, actions(), [this] { return m_now; }};
};

TEST_F(SessionLockTest, LocksOnceAfterTheWholeTimeoutWithoutInput) {
    m_lock.setIdleTimeout(1min);
    idleFor(59s);
    EXPECT_EQ(m_secured, 0);
    EXPECT_TRUE(m_lock.idleTimerRunning()) << "waits for the rest";
    idleFor(1s);
    EXPECT_EQ(m_secured, 1);
    EXPECT_EQ(m_left, 1);

    // Locked, it waits for the user: no lock again and again while nobody is there.
    EXPECT_FALSE(m_lock.idleTimerRunning());
    idleFor(10min);
    EXPECT_EQ(m_secured, 1);
    m_lock.userActive();
    idleFor(1min);
    EXPECT_EQ(m_secured, 2);
}

TEST_F(SessionLockTest, InputStartsTheIdleTimeAnew) {
    m_lock.setIdleTimeout(10min);
    for (int step = 0; step < 5; ++step) {
        idleFor(9min);
        m_lock.userActive();
    }
    EXPECT_EQ(m_secured, 0);
    idleFor(9min);
    idleFor(1min);
    EXPECT_EQ(m_secured, 1);
}

TEST_F(SessionLockTest, ZeroNeverLocksForIdleness) {
    m_lock.setIdleTimeout(0min);
    m_lock.userActive();
    EXPECT_FALSE(m_lock.idleTimerRunning());
    idleFor(1000min);
    m_lock.checkIdle();
    EXPECT_EQ(m_secured, 0);

    // The other causes still lock.
    m_lock.lock();
    EXPECT_EQ(m_secured, 1);
}

// The settings page closes with a shorter timeout than the time already idle: the lock comes at once.
TEST_F(SessionLockTest, AShorterTimeoutCountsTheTimeAlreadyIdle) {
    m_lock.setIdleTimeout(10min);
    idleFor(5min);
    m_lock.setIdleTimeout(2min);
    EXPECT_EQ(m_secured, 1);

    m_lock.userActive();
    idleFor(1min);
    m_lock.setIdleTimeout(3min);
    EXPECT_EQ(m_secured, 1);
    idleFor(2min);
    EXPECT_EQ(m_secured, 2);
}

// Whatever the lock finds, the secrets are secured; the pages go only when nothing pending is lost and no action
// runs on them.
TEST_F(SessionLockTest, ALockLeavesThePagesOnlyWhenNothingWouldBeLost) {
    const struct {
        const char* what;
        bool workAtRisk;
        bool mayLeave;
        bool leaves;
    } cases[] = {
        {"nothing pending", false, true, true},
        {"unsaved work", true, true, false},
        {"an action running", false, false, false},
    };
    for (const auto& item : cases) {
        m_secured = m_left = 0;
        m_mayLeave = item.mayLeave;
        std::optional<PendingWork::Hold> registered;
        registered.emplace(&m_pendingWork, [&item] { return item.workAtRisk; });
        m_lock.lock();
        EXPECT_EQ(m_secured, 1) << item.what;
        EXPECT_EQ(m_left, item.leaves ? 1 : 0) << item.what;

        // Gone with its holder, the work no longer holds the pages.
        registered.reset();
        m_mayLeave = true;
        m_lock.lock();
        EXPECT_EQ(m_left, item.leaves ? 2 : 1) << item.what;
    }
}

TEST(PendingWorkTest, AsksEveryHolderWhileItLives) {
    PendingWork work;
    bool notepadChanged = false;
    const PendingWork::Hold notepad(&work, [&] { return notepadChanged; });
    EXPECT_FALSE(work.wouldBeLost());
    notepadChanged = true;
    EXPECT_TRUE(work.wouldBeLost());
    notepadChanged = false;
    {
        const PendingWork::Hold fileOperation(&work, [] { return true; });
        EXPECT_TRUE(work.wouldBeLost());
    }
    EXPECT_FALSE(work.wouldBeLost());
    const PendingWork::Hold withoutPages(nullptr, [] { return true; });
    EXPECT_FALSE(work.wouldBeLost());
}

// The way out asks each holder whose work is at risk, the newest first, and stops at the first the user keeps.
TEST(PendingWorkTest, SettlingAsksTheHoldersAtRiskNewestFirst) {
    struct Case {
        const char* what;
        bool recordLetsGo;
        bool mayQuit;
        QStringList asked;
    };
    const Case cases[] = {
        {"both let go", true, true, {"record", "notepad"}},
        {"the record page is kept: the notepad is not asked", false, false, {"record"}},
    };
    for (const Case& item : cases) {
        PendingWork work;
        QStringList asked;
        const PendingWork::Hold notepad(
            &work, [] { return true; },
            [&] {
                asked << "notepad";
                return true;
            });
        const PendingWork::Hold unchanged(
            &work, [] { return false; },
            [&] {
                asked << "unchanged";
                return false;
            });
        const PendingWork::Hold withoutQuestion(&work, [] { return true; });
        const PendingWork::Hold record(
            &work, [] { return true; },
            [&] {
                asked << "record";
                return item.recordLetsGo;
            });
        EXPECT_EQ(work.settle(), item.mayQuit) << item.what;
        EXPECT_EQ(asked, item.asked) << item.what;
    }
    PendingWork nothing;
    EXPECT_TRUE(nothing.settle());
}

}  // namespace
