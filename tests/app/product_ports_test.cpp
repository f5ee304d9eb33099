// The launcher's own ports of this process: what they read from the environment.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "app/runtime/product_ports.hpp"
#include "support/env_guard.hpp"

namespace qm {
namespace {

// Each case puts one text, or nothing, into the environment variable and checks what
// `timed_overlay_seconds` makes of it. Accepted text comes back as a number; anything else gives
// an empty optional, not an error or a clamped value.
struct NoticeVariableCase {
    std::string name;
    // Empty optional means the variable is absent, which is a different case from one set to "".
    std::optional<std::string> value;
    std::optional<std::uint8_t> seconds;
};
void PrintTo(const NoticeVariableCase& c, std::ostream* os) { *os << c.name; }

class NoticeVariable : public ::testing::TestWithParam<NoticeVariableCase> {};

TEST_P(NoticeVariable, IsTakenOnlyAsAWholeNumberOfSecondsFrom1To255) {
    // The guard is a named local so that it is still in force when the port is built and read on
    // the next line.
    test::EnvGuard env({{"QUILLMARSH_TEST_NOTICE_SECONDS", GetParam().value}});
    EXPECT_EQ(app::ports::ThisProcess({"launcher"}, {}).timed_overlay_seconds(), GetParam().seconds);
}

// The cases sit on both sides of each bound: 1 and 255 pass, 0 and 256 do not. Narrowed to eight
// bits unchecked, 256 would turn into 0 and -5 into 251.
INSTANTIATE_TEST_SUITE_P(
    Environment, NoticeVariable,
    ::testing::Values(NoticeVariableCase{"unset", std::nullopt, std::nullopt},
                      NoticeVariableCase{"two_hundred", "200", 200}, NoticeVariableCase{"one", "1", 1},
                      NoticeVariableCase{"the_most", "255", 255}, NoticeVariableCase{"zero", "0", std::nullopt},
                      NoticeVariableCase{"too_many", "256", std::nullopt},
                      NoticeVariableCase{"negative", "-5", std::nullopt},
                      NoticeVariableCase{"with_a_unit", "30s", std::nullopt},
                      NoticeVariableCase{"empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm
