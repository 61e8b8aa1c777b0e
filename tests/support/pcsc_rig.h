#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct RigOptions {
    unsigned readers = 2;
    unsigned devices = 1;
    std::vector<std::string> simulatorArguments;  // extra virel-sim options for every device, e.g. {"--protocol", "t0"}
};

// A private pcscd with vpcd readers and virel-sim devices, brought up by tools/pcsc-rig in a fresh
// temporary folder and its own namespaces, so rigs of parallel tests never meet. Construction exports
// PCSCLITE_CSOCK_NAME into this process; destruction stops everything the rig started.
class PcscRig {
public:
    explicit PcscRig(const RigOptions& options = {});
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

private:
    std::string runRig(const std::vector<std::string>& arguments) const;

    std::filesystem::path m_dir;
    std::vector<std::string> m_readerNames;
    std::vector<int> m_ports;
    bool m_up = false;
};

// Fixture that gives each test its own rig; override rigOptions() for another layout.
class PcscRigTest : public ::testing::Test {
protected:
    virtual RigOptions rigOptions() const { return {}; }
    void SetUp() override;
    void TearDown() override;
    PcscRig& rig() { return *m_rig; }

private:
    std::unique_ptr<PcscRig> m_rig;
};

}  // namespace testsupport
