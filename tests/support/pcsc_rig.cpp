// SPDX-License-Identifier: GPL-3.0-or-later
#include "pcsc_rig.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Wraps text in single quotes for the shell and turns each quote inside into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Reads `export NAME='value'` lines as the rig prints them.
std::string exportedValue(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    std::string line;
    const std::string prefix = "export " + name + "=";
    while (std::getline(lines, line)) {
        // rfind from position 0 only tests whether the line starts with the prefix.
        if (line.rfind(prefix, 0) == 0) {
            std::string value = line.substr(prefix.size());
            // Only a value that both starts and ends with a quote is unwrapped; any other value is
            // returned as written.
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    // The rig's whole output goes into the message, so a failed parse shows what the rig printed.
    throw std::runtime_error("pcsc-rig did not export " + name + ":\n" + output);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        // Empty pieces from doubled or trailing separators are skipped, so "a||b|" gives {"a",
        // "b"}.
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

}  // namespace

PcscRig::PcscRig(unsigned readers) {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp rewrites the trailing XXXXXX in place, so afterwards pattern holds the path of the
    // folder it created.
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/virel-rig.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a rig folder");
    }
    m_dir = pattern;
    // A destructor does not run when its constructor throws, so the folder is removed here before
    // the exception goes on.
    try {
        up(readers);
    } catch (...) {
        std::filesystem::remove_all(m_dir);
        throw;
    }
}

// A destructor must not throw, so a failed "down" is only reported; the socket variable and the
// folder are cleared either way.
PcscRig::~PcscRig() {
    try {
        runRig({"down"});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pcsc-rig down: %s\n", error.what());
    }
    unsetenv("PCSCLITE_CSOCK_NAME");
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void PcscRig::up(unsigned readers) {
    const std::string count = std::to_string(readers);
    std::string output;
    try {
        // The same count is passed for readers and devices, which gives one device per reader.
        output = runRig({"up", "--readers", count, "--devices", count, "--sim", VIREL_SIM_PATH, "--watch",
                         std::to_string(getpid())});
        // Set as soon as the rig reports success, so a parse failure below still takes the rig
        // down in the catch block.
        m_up = true;
        // Overwrites any earlier value, so pcsc-lite clients in this process reach this rig's
        // daemon socket.
        setenv("PCSCLITE_CSOCK_NAME", exportedValue(output, "PCSCLITE_CSOCK_NAME").c_str(), 1);
        m_readerNames = split(exportedValue(output, "VIREL_RIG_READERS"), '|');
        m_ports.clear();
        // Ports arrive separated by spaces; std::stoi throws on a non-numeric entry, which lands
        // in the catch block and takes the rig down.
        for (const std::string& port : split(exportedValue(output, "VIREL_RIG_PORTS"), ' ')) {
            m_ports.push_back(std::stoi(port));
        }
    } catch (...) {
        // Only a rig that came up is taken down; a failed "up" leaves nothing to stop.
        if (m_up) {
            runRig({"down"});
            m_up = false;
        }
        throw;
    }
}

std::filesystem::path PcscRig::deviceLog(unsigned index) const {
    // Indices are 1-based, as in reset and holding: index 2 gives <dir>/device2.log.
    return m_dir / ("device" + std::to_string(index) + ".log");
}

std::filesystem::path PcscRig::stateFile(unsigned index) const {
    return m_dir / ("device" + std::to_string(index) + ".state");
}

void PcscRig::remove(unsigned index) { runRig({"remove", std::to_string(index)}); }

void PcscRig::insert(unsigned index) { runRig({"insert", std::to_string(index)}); }

void PcscRig::restart(unsigned index) { runRig({"restart", std::to_string(index)}); }

void PcscRig::reset(unsigned inserted, const std::vector<std::string>& simulatorArguments) {
    std::vector<std::string> arguments{"reset", "--inserted", std::to_string(inserted)};
    for (const std::string& argument : simulatorArguments) {
        arguments.push_back("--sim-arg");
        arguments.push_back(argument);
    }
    runRig(arguments);
    // Each device's log size is recorded right after the reset, so holding() reads only what the
    // new card wrote; a log that does not exist yet counts as 0.
    m_logSizesAtReset.clear();
    for (unsigned index = 1; index <= m_readerNames.size(); ++index) {
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(deviceLog(index), missing);
        m_logSizesAtReset.push_back(missing ? 0 : size);
    }
}

bool PcscRig::holding(unsigned index) const {
    std::ifstream log(deviceLog(index));
    // Reading starts at the size the last reset recorded for this device (slot index - 1); an
    // index beyond those records reads the whole log.
    log.seekg(static_cast<std::streamoff>(index <= m_logSizesAtReset.size() ? m_logSizesAtReset[index - 1] : 0));
    const std::string written((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The device counts as holding once this text appears anywhere in the log since the reset.
    return written.find("virel-sim: holding APDU") != std::string::npos;
}

void PcscRig::restartDaemon(unsigned readers) {
    // m_up is cleared before up(), so a failure inside up only takes down a rig that up itself
    // started.
    runRig({"down"});
    m_up = false;
    up(readers);
}

std::string PcscRig::runRig(const std::vector<std::string>& arguments) const {
    std::string command = shellQuoted(VIREL_PCSC_RIG);
    for (const std::string& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    // stderr is merged into the captured output, so failure messages carry the rig's own
    // diagnostics.
    command += " --dir " + shellQuoted(m_dir.string()) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run pcsc-rig");
    }
    std::string output;
    std::array<char, 4096> buffer;
    size_t n = 0;
    // Reads to end of file so the output is complete before pclose waits for the child.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    // pclose failing, an end by signal and a nonzero exit status all throw, with the collected
    // output in the message.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("pcsc-rig " + arguments.front() + " failed:\n" + output);
    }
    return output;
}

namespace {

// Shared by every PcscRigTest case in the program and destroyed by the teardown that programRig
// registers.
std::unique_ptr<PcscRig> g_programRig;

class TearDownEnvironment : public ::testing::Environment {
public:
    explicit TearDownEnvironment(std::function<void()> tearDown) : m_tearDown(std::move(tearDown)) {}
    // gtest calls TearDown on its global environments after all tests have run, in reverse order
    // of registration.
    void TearDown() override { m_tearDown(); }

private:
    std::function<void()> m_tearDown;
};

}  // namespace

// gtest takes ownership of the environment it is given, so the object created here needs no
// delete.
void atProgramEnd(std::function<void()> tearDown) {
    ::testing::AddGlobalTestEnvironment(new TearDownEnvironment(std::move(tearDown)));
}

PcscRig& programRig(unsigned readers) {
    if (!g_programRig) {
        // The teardown is registered before the rig is built; resetting a pointer that is still
        // empty does nothing.
        atProgramEnd([] { g_programRig.reset(); });
        g_programRig = std::make_unique<PcscRig>(readers);
    } else if (g_programRig->readerNames().size() != readers) {
        g_programRig->restartDaemon(readers);
    }
    return *g_programRig;
}

void PcscRigTest::SetUp() {
    const RigOptions options = rigOptions();
    m_rig = &programRig(options.readers);
    // Every case starts from new devices, with the first options.devices of them inserted.
    m_rig->reset(options.devices, options.simulatorArguments);
}

}  // namespace testsupport
