// The small value types: the mod orders' texts, the debug forms of the effects (no secret in them), and the
// editor content's lines, deletes and appends.
#include <gtest/gtest.h>

#include <sstream>

#include "app/core/editor_content.hpp"
#include "app/core/effects.hpp"
#include "app/core/task.hpp"

namespace qm {
namespace {

using app::EditorContent;
using app::TextPosition;
namespace fx = app::fx;

// The order of kModSorts is part of what is checked, so moving an entry there means changing this
// list as well.
TEST(ModSort, TextsInPickListOrder) {
    std::vector<std::string_view> texts;
    for (auto sort : app::kModSorts) texts.push_back(app::to_string(sort));
    EXPECT_EQ(texts, (std::vector<std::string_view>{"Название А–Я", "Название Я–А", "Тип: моды сначала",
                                                    "Тип: аддоны сначала"}));
}

// Goes through the type's own operator<<, the same path a log line or a failed test would take.
template <class T>
std::string printed(const T& value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

// The tokens are checked inside wrapped values too: a Resume within an Effect and a FetchServers
// within a Task, since each layer prints the one it holds.
TEST(Effects, DebugFormsHideTokens) {
    config::LauncherConfig settings;
    settings.api_base_url = "https://api.example.test/api";
    settings.client_token = "settings-client-token";
    session::StoredSession session{{"session-client-token", "uuid", "Steve", "", ""}, "the-refresh-token"};
    const std::string resume = printed(fx::Effect(fx::Resume{settings, session}));
    const std::string servers = printed(app::Task::effect(fx::FetchServers{"https://api.example.test/api", "the-access-token"}));
    for (const auto& secret : {"settings-client-token", "session-client-token", "the-refresh-token"})
        EXPECT_EQ(resume.find(secret), std::string::npos) << resume;
    // The name and the address must still be readable; otherwise a form that prints nothing would
    // pass the checks above.
    EXPECT_NE(resume.find("Steve"), std::string::npos) << resume;
    EXPECT_NE(resume.find("https://api.example.test/api"), std::string::npos) << resume;
    EXPECT_EQ(servers.find("the-access-token"), std::string::npos) << servers;
    EXPECT_NE(servers.find("access_token: <hidden>"), std::string::npos) << servers;
    // A missing token reads differently from a hidden one, so the text still tells whether a token
    // was there.
    EXPECT_NE(printed(fx::FetchServers{"u", std::nullopt}).find("access_token: none"), std::string::npos);
}

std::vector<std::string> lines_of(const EditorContent& c) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < c.line_count(); ++i) out.emplace_back(c.line(i));
    return out;
}

TEST(EditorContent, LinesAreThePiecesBetweenLineFeeds) {
    EXPECT_EQ(lines_of(EditorContent("")), (std::vector<std::string>{""}));
    EXPECT_EQ(lines_of(EditorContent("a\n\nbb\n")), (std::vector<std::string>{"a", "", "bb", ""}));
    EXPECT_EQ(EditorContent("a\nbb").end(), (TextPosition{1, 2}));
}

TEST(EditorContent, DeletesLinesAtTheTopAndAppendsAtTheEnd) {
    EditorContent c("zero\none\ntwo\nthree");
    // The anchor stands on a line that is about to go, while the cursor's line "two" stays.
    c.set_cursor({2, 1}, TextPosition{1, 0});
    c.delete_first_lines(2);
    EXPECT_EQ(c.text(), "two\nthree");
    // The cursor does not travel with its line, which would give {0, 1}; it goes to the start of
    // the text and the selection is dropped.
    EXPECT_EQ(c.cursor(), (TextPosition{0, 0}));
    EXPECT_FALSE(c.anchor());
    // Text is added directly behind the last character, so the leading line feed is what keeps
    // "four" from joining "three". The cursor then moves to the new end.
    c.append("\nfour\nfive");
    EXPECT_EQ(lines_of(c), (std::vector<std::string>{"two", "three", "four", "five"}));
    EXPECT_EQ(c.cursor(), (TextPosition{3, 4}));
    c.delete_first_lines(10);  // the last line stays
    EXPECT_EQ(c.text(), "five");
}

// A column too far right stops at the end of its own line, here 2. A line past the last one gives
// the end of the whole text, {1, 4}, even though the column asked for was 0.
TEST(EditorContent, PositionsAreKeptInsideTheText) {
    EditorContent c("ab\ncdef");
    c.set_cursor({0, 9}, TextPosition{5, 0});
    EXPECT_EQ(c.cursor(), (TextPosition{0, 2}));
    EXPECT_EQ(c.anchor(), (TextPosition{1, 4}));
}

}  // namespace
}  // namespace qm
