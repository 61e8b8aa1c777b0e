// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <hostkit/method_result.h>

#include <vector>

namespace hostkit {
namespace {

// Checks that a MethodResult passes only its first answer to the subclass hooks, which this
// recorder logs as strings.
class RecordingResult : public MethodResult {
public:
    std::vector<std::string> answers;

protected:
    void successInternal(const EncodableValue&) override { answers.push_back("success"); }
    void errorInternal(const std::string& code, const std::string&, const EncodableValue&) override {
        answers.push_back("error " + code);
    }
    void notImplementedInternal() override { answers.push_back("not implemented"); }
};

TEST(MethodResult, ASecondAnswerIsCaughtInDebugAndIgnoredOtherwise) {
    RecordingResult result;
    result.Error("E");
    // In a debug build the second answer dies in a child process, leaving this process's record
    // untouched; otherwise it runs here and must be dropped, so either way only the first answer
    // remains.
    EXPECT_DEBUG_DEATH(result.Success(), "answered twice");
    EXPECT_DEBUG_DEATH(result.NotImplemented(), "answered twice");
    EXPECT_EQ(result.answers, std::vector<std::string>{"error E"});
}

}  // namespace
}  // namespace hostkit
