// The read-only text view's document: lines shared between copies and kept shared by edits, the first changed
// line of every edit, the selection and its text, and actions that carry what the view resolved.
#include <gtest/gtest.h>

#include <string>

#include "ui/text_content.hpp"

namespace qm {
namespace {

using ui::TextAction;
using ui::TextContent;
using ui::TextPosition;

std::string numbered(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += (i > from ? "\n" : "") + ("line " + std::to_string(i));
    return text;
}

TEST(TextContent, ACopySharesEveryLineAndAnEditKeepsTheUnchangedOnesShared) {
    TextContent owner(numbered(0, 2000));
    const TextContent shown = owner;  // what a view holds
    for (std::size_t i = 0; i < 2000; ++i) ASSERT_EQ(&owner.line_ref(i), &shown.line_ref(i)) << i;
    EXPECT_EQ(TextContent::first_difference(shown, owner), std::nullopt);

    owner.delete_first_lines(100);
    owner.append("\n" + numbered(2000, 2100));
    // The view's copy is untouched, and the lines both still show are the same strings.
    EXPECT_EQ(shown.line_count(), 2000u);
    EXPECT_EQ(shown.line(0), "line 0");
    EXPECT_EQ(owner.line(0), "line 100");
    EXPECT_EQ(owner.line(2099 - 100), "line 2099");
    for (std::size_t i = 0; i < 1899; ++i) ASSERT_EQ(owner.line_ref(i).get(), shown.line_ref(i + 100).get()) << i;
}

TEST(TextContent, EveryEditRecordsTheFirstLineItChanged) {
    TextContent c("a\nb\nc");
    EXPECT_EQ(c.first_changed_line(), std::nullopt);
    c.append("\nd");  // the last line keeps its text: the first new line is the first change
    EXPECT_EQ(c.first_changed_line(), 3u);
    c.append("x\ny");  // joins the last line
    EXPECT_EQ(c.first_changed_line(), 3u);
    EXPECT_EQ(c.text(), "a\nb\nc\ndx\ny");
    c.delete_first_lines(1);  // a front trim changes what every line's predecessor is
    EXPECT_EQ(c.first_changed_line(), 0u);

    const TextContent before = c;
    c.append("\nz");
    EXPECT_EQ(TextContent::first_difference(before, c), 4u);
    TextContent trimmed = c;
    trimmed.delete_first_lines(1);
    EXPECT_EQ(TextContent::first_difference(c, trimmed), 0u);
}

TEST(TextContent, TheSelectedTextRunsFromTheEarlierEndInBytes) {
    TextContent c("Привет мир\nsecond\nthird");
    c.set_cursor({0, 13}, TextPosition{2, 3});  // anchor after the head
    EXPECT_EQ(c.selected_text(), "мир\nsecond\nthi");
    c.apply({TextAction::SelectAll{}});
    EXPECT_EQ(c.selected_text(), c.text());
    c.apply({TextAction::Click{{1, 2}}});
    EXPECT_EQ(c.selected_text(), "");
    // A column inside a character lands on its first byte.
    c.set_cursor({0, 3});
    EXPECT_EQ(c.cursor(), (TextPosition{0, 2}));
}

TEST(TextContent, ResolvedMovesLandWhereTheViewSaidAndKeepTheirKind) {
    TextContent c("one two three\nfour");
    c.set_cursor({0, 0});
    // Down over a wrapped line: the view says where the next visual row is (same logical line).
    c.apply({TextAction::Move{TextAction::Motion::Down, 0, TextPosition{0, 8}}});
    EXPECT_EQ(c.cursor(), (TextPosition{0, 8}));
    EXPECT_FALSE(c.anchor());
    c.apply({TextAction::Select{TextAction::Motion::Down, 0, TextPosition{1, 2}}});
    EXPECT_EQ(c.selected_text(), "three\nfo");
    c.apply({TextAction::SelectWord{TextPosition{0, 4}, TextPosition{0, 7}}});
    EXPECT_EQ(c.selected_text(), "two");
    // Without a resolved position a move goes by logical lines.
    c.apply({TextAction::Move{TextAction::Motion::Down, 0, std::nullopt}});
    EXPECT_EQ(c.cursor(), (TextPosition{1, 4}));
    // Edits and scrolls change nothing.
    const TextContent before = c;
    c.apply({TextAction::Edit{TextAction::Edit::Kind::Insert, "x"}});
    c.apply({TextAction::Scroll{-3}});
    EXPECT_EQ(c, before);
}

}  // namespace
}  // namespace qm
