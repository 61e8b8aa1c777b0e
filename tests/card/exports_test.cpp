// SPDX-License-Identifier: GPL-3.0-or-later
// libcardbridge.so exports every function of virel_card.h and nothing else of the library.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

std::set<std::string> declaredFunctions() {
    std::ifstream header(VIREL_CARD_HEADER);
    // Matches a line starting with a one-word type, spaces, optional stars and an identifier
    // directly before "(". For example "LibResult EncryptMes(" yields EncryptMes. Indented lines
    // and multi-word return types such as const char* do not match, which the count of 61 would
    // reveal.
    const std::regex declaration(R"(^[A-Za-z_]\w* +\**([A-Za-z_]\w*)\()");
    std::set<std::string> names;
    std::string line;
    std::smatch match;
    while (std::getline(header, line)) {
        if (std::regex_search(line, match, declaration)) {
            names.insert(match[1]);
        }
    }
    return names;
}

std::set<std::string> exportedSymbols() {
    // Runs nm over the built library and keeps the third field of each three-field line, the
    // symbol name. The widths keep each field inside its buffer, and lines with fewer fields are
    // dropped.
    const std::string command = std::string("nm -D --defined-only '") + VIREL_CARDBRIDGE_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64];
        char type[8];
        char name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) {
            names.insert(name);
        }
    }
    // pclose must report a zero exit from nm; a failed popen counts as -1, so the test fails
    // instead of passing on an empty set.
    EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0);
    return names;
}

TEST(ExportsTest, ExactlyTheHeaderFunctionsAndThePluginEntriesAreExported) {
    const std::set<std::string> declared = declaredFunctions();
    ASSERT_EQ(declared.size(), 61u) << "every declaration of the header is read";
    std::set<std::string> exported = exportedSymbols();
    // erase returns 1 only for an exported name and removes it, so what remains is exported but
    // undeclared, and each of those must contain RegisterWithRegistrar.
    for (const std::string& name : declared) {
        EXPECT_EQ(exported.erase(name), 1u) << name << " is not exported";
    }
    for (const std::string& name : exported) {
        EXPECT_NE(name.find("RegisterWithRegistrar"), std::string::npos) << name << " is exported but not declared";
    }
}

}  // namespace
