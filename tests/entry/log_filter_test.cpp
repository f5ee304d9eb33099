/*
 * Checks the choice of the log filter as a table: each row gives a variable's text or its absence,
 * a target and a level, and says whether such a record passes. One parameterised test runs the
 * rows of both suites. The text is handed over as an argument, not set in the process's
 * environment, so rows do not affect one another.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "entry/logging.hpp"

namespace qm {
namespace {

struct FilterCase {
    // Holds nullopt when the variable is not set at all.
    std::optional<std::string> environment;
    std::string target;
    log::Level level;
    bool enabled;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << "SPDLOG_LEVEL=" << (c.environment ? "\"" + *c.environment + "\"" : "<unset>") << " target=" << c.target
        << " level=" << static_cast<int>(c.level) << " -> " << (c.enabled ? "on" : "off");
}

class ChooseLogFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ChooseLogFilter, LetsThroughWhatTheFilterSays) {
    const auto& c = GetParam();
    EXPECT_EQ(entry::choose_log_filter(c.environment).enabled(c.target, c.level), c.enabled);
}

using L = log::Level;
// By default the launcher's own targets pass from Debug and others from Warn. The listed Qt
// graphics targets are held back at Warn, and qt.widgets shows that this does not extend to all of
// Qt.
INSTANTIATE_TEST_SUITE_P(
    Default, ChooseLogFilter,
    ::testing::Values(FilterCase{std::nullopt, "quillmarsh_launcher::api", L::Debug, true},
                      FilterCase{std::nullopt, "quillmarsh_launcher", L::Debug, true},
                      FilterCase{std::nullopt, "quillmarsh_launcher::api", L::Trace, false},
                      FilterCase{std::nullopt, "curl", L::Warn, true},
                      FilterCase{std::nullopt, "curl", L::Info, false},
                      FilterCase{std::nullopt, "qt.rhi.general", L::Warn, false},
                      FilterCase{std::nullopt, "qt.rhi.general", L::Error, true},
                      FilterCase{std::nullopt, "qt.opengl", L::Warn, false},
                      FilterCase{std::nullopt, "qt.xcb.glintegration", L::Warn, false},
                      FilterCase{std::nullopt, "qt.qpa.xcb", L::Warn, false},
                      FilterCase{std::nullopt, "qt.shader.cache", L::Warn, false},
                      FilterCase{std::nullopt, "qt.scenegraph.general", L::Warn, false},
                      FilterCase{std::nullopt, "qt.widgets", L::Warn, true}));

// A text that parses replaces the default: "info" lets curl through at Info and stops the
// launcher's Debug. One bad part spoils the whole text: with "info,\xff=debug" curl stays off at
// Info, although "info" alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Environment, ChooseLogFilter,
    ::testing::Values(FilterCase{"info", "curl", L::Info, true},
                      FilterCase{"info", "quillmarsh_launcher::api", L::Debug, false},
                      FilterCase{"warn,quillmarsh_launcher::sync=trace", "quillmarsh_launcher::sync", L::Trace, true},
                      FilterCase{"qt.qpa=debug", "qt.qpa.xcb", L::Debug, true},
                      // Texts that do not parse, or are not UTF-8, leave the default in place.
                      FilterCase{"", "quillmarsh_launcher::api", L::Debug, true},
                      FilterCase{"quillmarsh launcher", "quillmarsh_launcher::api", L::Debug, true},
                      FilterCase{"quillmarsh_launcher=shout", "curl", L::Info, false},
                      FilterCase{"info,\xff=debug", "curl", L::Info, false}));

}  // namespace
}  // namespace qm
