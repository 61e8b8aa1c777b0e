// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct RigOptions {
    unsigned readers = 2;
    unsigned devices = 1;
    std::vector<std::string> simulatorArguments;  // extra virel-sim options for every device, e.g. {"--protocol", "t0"}
};

// A private pcscd with vpcd readers and virel-sim devices, brought up by tools/pcsc-rig in a temporary folder and
// its own namespaces, so rigs of parallel test programs never meet. It has a device for every reader; which of them
// sit in their readers is a reset's choice. Construction exports PCSCLITE_CSOCK_NAME into this process; destruction
// stops everything the rig started.
class PcscRig {
public:
    explicit PcscRig(unsigned readers);
    ~PcscRig();
    PcscRig(const PcscRig&) = delete;
    PcscRig& operator=(const PcscRig&) = delete;

    const std::filesystem::path& dir() const { return m_dir; }
    const std::vector<std::string>& readerNames() const { return m_readerNames; }
    const std::vector<int>& ports() const { return m_ports; }
    // The state file of device `index` (1-based).
    std::filesystem::path stateFile(unsigned index) const;

    // Takes the card of device `index` out of its reader, or puts it back, and waits until pcscd saw it.
    void remove(unsigned index);
    void insert(unsigned index);
    // Stops device `index` and starts it again from its state file (a power cycle).
    void restart(unsigned index);
    // Gives every device a new card shaped by the extra virel-sim options; the first `inserted` sit in their readers.
    void reset(unsigned inserted, const std::vector<std::string>& simulatorArguments = {});
    // A new daemon with this many readers on the same socket, which is all pcsc-lite lets a process reach.
    void restartDaemon(unsigned readers);
    // Whether device `index`, given --hold-apdu at the last reset, keeps that APDU unanswered now.
    bool holding(unsigned index) const;

private:
    void up(unsigned readers);
    std::filesystem::path deviceLog(unsigned index) const;
    std::string runRig(const std::vector<std::string>& arguments) const;

    std::filesystem::path m_dir;
    std::vector<std::string> m_readerNames;
    std::vector<int> m_ports;
    std::vector<std::uintmax_t> m_logSizesAtReset;  // what each device's log held before its current card
    bool m_up = false;
};

// Runs tearDown when the test program ends, before the statics go; what was registered later runs first.
void atProgramEnd(std::function<void()> tearDown);

// The rig of this test program, brought up at its first use with `readers` readers and stopped when the program
// ends; a later call with another reader count restarts its daemon.
PcscRig& programRig(unsigned readers);

// Fixture for cases on the program's rig: each case starts from new devices in the layout rigOptions() names, which
// costs a card's removal and insertion; only a case that names another reader count pays for a new daemon.
class PcscRigTest : public ::testing::Test {
protected:
    virtual RigOptions rigOptions() const { return {}; }
    void SetUp() override;
    PcscRig& rig() { return *m_rig; }

private:
    PcscRig* m_rig = nullptr;
};

}  // namespace testsupport
