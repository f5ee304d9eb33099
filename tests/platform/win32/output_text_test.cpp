// Game output on a Russian Windows: a line in the ANSI code page (Windows-1251) and a UTF-8 line both read
// right, from a real child's pipe. The run sets the Russian locale, whose ANSI code page is 1251.
#include "platform/output_text.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "fixture.hpp"
#include "platform/process.hpp"

namespace qm {
namespace {

const std::string kPrivet = "Привет, мир";
const char* kPrivet1251 = "cff0e8e2e5f22c20ece8f0";
const char* kPrivetUtf8 = "d09fd180d0b8d0b2d0b5d1822c20d0bcd0b8d180";

TEST(OutputText, ANsiAndUtf8LinesOfAChildAreBothDecoded) {
    ASSERT_EQ(::GetACP(), 1251u) << "the run must use the Russian locale (scripts/test-windows sets it)";
    auto child = platform::ChildProcess::spawn({.program = test::probe_program(),
                                                .args = {"bytes", kPrivet1251, kPrivetUtf8, "6869"},
                                                .capture_stdout = true});
    ASSERT_TRUE(child) << child.error();
    auto out = child->take_stdout();
    platform::OutputPipe none;
    auto texts = platform::read_to_end(out, none);
    ASSERT_TRUE(texts) << texts.error();
    (void)child->wait();
    std::vector<std::string> lines;
    std::istringstream in(texts->first);
    for (std::string line; std::getline(in, line);) lines.push_back(platform::decode_output_line(line));
    EXPECT_EQ(lines, (std::vector<std::string>{kPrivet, kPrivet, "hi"}));
}

TEST(OutputText, Utf8NeverGoesThroughTheCodePage) {
    // Read in Windows-1251, these bytes would be "Ð–Ð¾Ñ€Ð°".
    EXPECT_EQ(platform::decode_output_line("Жора"), "Жора");
    EXPECT_EQ(platform::decode_output_line(""), "");
}

}  // namespace
}  // namespace qm
