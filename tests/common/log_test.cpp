/*
 * Checks how a record's body text is built and how a filter string decides which records pass. The
 * body cases share one parameterised test that appends the same two fields to each, so a row
 * states only the level and message part.
 */
#include "common/log.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct BodyCase {
    const char* name;
    log::Level level;
    std::string message;
    std::string body;
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class FormatBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(FormatBody, KeepsEveryRecordOnOneLine) {
    const auto& c = GetParam();
    EXPECT_EQ(log::format_body(c.level, c.message, {{"status", "404 Not Found"}, {"path", "/catalog/servers"}}),
              c.body + " status=\"404 Not Found\" path=/catalog/servers");
}

// The level is right-aligned to five columns after one blank, so WARN has two blanks before it and
// ERROR one. Tests are named by index because the case names hold blanks, which GoogleTest
// rejects.
INSTANTIATE_TEST_SUITE_P(
    Records, FormatBody,
    ::testing::Values(
        BodyCase{"plain", log::Level::Warn, "Запрос не удался", "  WARN Запрос не удался"},
        BodyCase{"a line break cannot forge a record", log::Level::Info,
                 "key 'a\n2026-01-01T00:00:00Z ERROR forged'", "  INFO key 'a\\n2026-01-01T00:00:00Z ERROR forged'"},
        BodyCase{"carriage return and other controls", log::Level::Error, "a\rb\x01" "c\td",
                 " ERROR a\\rb\\x01c\td"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(LogFilter, TheMostSpecificDirectiveDecides) {
    auto f = log::Filter::parse("warn,quillmarsh_launcher=debug,quillmarsh_launcher::api=error");
    ASSERT_TRUE(f);
    // The longer target path beats its prefix: sync falls under the launcher's debug directive,
    // while api has its own. The bare level covers targets that no directive names.
    EXPECT_TRUE(f->enabled("quillmarsh_launcher::sync", log::Level::Debug));
    EXPECT_FALSE(f->enabled("quillmarsh_launcher::api", log::Level::Warn));
    EXPECT_TRUE(f->enabled("qt.qpa", log::Level::Warn));
    EXPECT_FALSE(f->enabled("qt.qpa", log::Level::Info));
    // One bad directive fails the whole parse, even beside a valid one.
    EXPECT_FALSE(log::Filter::parse("warn,=debug"));
    EXPECT_FALSE(log::Filter::parse("warn,quillmarsh_launcher=loud"));
}

}  // namespace
}  // namespace qm
