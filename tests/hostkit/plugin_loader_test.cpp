// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <hostkit/host_messenger.h>
#include <hostkit/plugin_loader.h>

#include <vector>

namespace hostkit {
namespace {

// Loads the test plug-in library into a registrar that keeps every added plug-in and owns a
// HostMessenger. load returns nullopt on success and an error string otherwise. Success is seen
// through one added plug-in and the one channel it registered, while each failure must name both
// the file and the entry it tried, and add no plug-in.
class RecordingRegistrar : public PluginRegistrar {
public:
    BinaryMessenger* messenger() override { return &m_messenger; }
    void AddPlugin(std::unique_ptr<Plugin> plugin) override { m_plugins.push_back(std::move(plugin)); }

    HostMessenger m_messenger;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

TEST(PluginLoader, CallsTheOnlyEntryOrTheNamedOne) {
    // An empty class name lets the loader use the library's only entry, and naming the class must
    // reach that same entry.
    for (const std::string className : {"", "TestPlugin"}) {
        SCOPED_TRACE(className);
        RecordingRegistrar registrar;
        ASSERT_EQ(PluginLoader(&registrar).load(HOSTKIT_TEST_PLUGIN, className), std::nullopt);
        EXPECT_EQ(registrar.m_plugins.size(), 1u);
        EXPECT_EQ(registrar.m_messenger.channelNames(), std::vector<std::string>{"hostkit_test"});
        registrar.m_messenger.shutdown();
    }
}

TEST(PluginLoader, NamesTheFileAndTheEntryItCouldNotUse) {
    struct Case {
        const char* name;
        std::string path;
        std::string className;
        std::vector<std::string> messageParts;
    };
    // The entry looked for is the class name followed by RegisterWithRegistrar. This source file
    // is not a 64-bit library, and the running executable exports no C-linkage entry of that kind.
    const Case cases[] = {
        {"missing file", "/nonexistent/libnothing.so", "", {"/nonexistent/libnothing.so", "No such file"}},
        {"missing file, named class",
         "/nonexistent/libnothing.so",
         "Nothing",
         {"/nonexistent/libnothing.so", "NothingRegisterWithRegistrar"}},
        {"missing entry", HOSTKIT_TEST_PLUGIN, "Absent", {HOSTKIT_TEST_PLUGIN, "AbsentRegisterWithRegistrar"}},
        {"not a library", __FILE__, "", {__FILE__, "not a 64-bit"}},
        {"no entry at all", "/proc/self/exe", "", {"/proc/self/exe", "exports no C-linkage entry"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RecordingRegistrar registrar;
        const auto error = PluginLoader(&registrar).load(testCase.path, testCase.className);
        ASSERT_TRUE(error.has_value());
        for (const std::string& part : testCase.messageParts) {
            EXPECT_NE(error->find(part), std::string::npos) << *error;
        }
        EXPECT_TRUE(registrar.m_plugins.empty());
    }
}

}  // namespace
}  // namespace hostkit
