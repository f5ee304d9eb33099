// What the launcher asks of the system as a whole on Windows: the values that pick the Windows downloads and
// libraries, and the immediate end of the process.
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "fixture.hpp"
#include "platform/process.hpp"

namespace qm {
namespace {

std::string text_of(platform::LauncherBuild build) {
    switch (build) {
        case platform::LauncherBuild::Windows: return "Windows";
        case platform::LauncherBuild::Linux: return "Linux";
        case platform::LauncherBuild::MacOs: return "MacOs";
    }
    return "unknown";
}

struct ValueCase {
    const char* name;
    std::string (*value)();
    const char* expected;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
class WindowsValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(WindowsValues, AreTheWindowsOnes) { EXPECT_EQ(GetParam().value(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Platform, WindowsValues,
    ::testing::Values(
        // The back end's download address of the launcher's own update.
        ValueCase{"launcher_build", [] { return text_of(platform::launcher_build()); }, "Windows"},
        // A program in a user's session always has a desktop for its window (under Wine too).
        ValueCase{"desktop_available", [] { return std::string(platform::desktop_available() ? "yes" : "no"); }, "yes"},
        // The game's natives are unpacked by this suffix.
        ValueCase{"native_library_suffix", [] { return std::string(platform::native_library_suffix()); }, ".dll"}),
    [](const auto& info) { return std::string(info.param.name); });

// The probe has an exit handler, a static object whose destruction joins a thread that never ends, and that
// thread running: exit_now ends it with the code, and none of them has a say.
TEST(Platform, ExitNowEndsAtOnceWithTheCode) {
    auto child = platform::ChildProcess::spawn(
        {.program = test::probe_program(), .args = {"exit-now"}, .capture_stdout = true, .capture_stderr = true});
    ASSERT_TRUE(child) << child.error();
    test::Watched probe(child->id());
    ASSERT_TRUE(probe.handle) << ::GetLastError();
    const bool ended = test::ends_soon(probe.handle);
    if (!ended) child->kill();  // the pipes end only with the process
    EXPECT_TRUE(ended) << "exit_now waited for something";
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    auto texts = platform::read_to_end(out, err);
    ASSERT_TRUE(texts) << texts.error();
    EXPECT_EQ(texts->first, "exiting\n");
    EXPECT_EQ(texts->second, "");
    EXPECT_EQ(child->wait(), (platform::ProcessExit{7, 0}));
}

}  // namespace
}  // namespace qm
