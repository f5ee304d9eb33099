/*
 * Checks the plain functions behind the tray icon, with no icon and no event loop. The menu's
 * lines and the numeric values of the events are compared directly; menu ids, clicks and tooltip
 * texts run as parameterised suites, in which a case struct carries the input with its expected
 * result and PrintTo gives the text a failure shows. Events are compared through describe, so a
 * mismatch reads as names.
 */
#include "tray/tray_event.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>


namespace qm {
namespace {

using tray::IconClick;
using tray::TrayEvent;

// An empty optional becomes the word "nothing", so a missing event and a present one still compare
// as different strings.
std::string describe(std::optional<TrayEvent> e) { return e ? std::string(tray::to_string(*e)) : "nothing"; }

// The separator takes no id: it is the third line, yet the item after it still has id 3.
TEST(TrayMenu, ItemsInOrderWithTheSeparatorAfterTheSecond) {
    std::vector<std::string> lines;
    for (const auto& item : tray::menu_items())
        lines.push_back(item.separator() ? "---" : std::to_string(item.id) + " " + std::string(item.text));
    EXPECT_EQ(lines, (std::vector<std::string>{"1 Открыть лаунчер", "2 Свернуть в трей", "---", "3 Остановить игру",
                                               "4 Выход"}));
}

// Pins the numbers themselves, so reordering the enumerators or inserting one before the end fails
// here.
TEST(TrayMenu, EventValuesAreTheirBytes) {
    EXPECT_EQ(static_cast<int>(TrayEvent::Open), 0);
    EXPECT_EQ(static_cast<int>(TrayEvent::MinimizeToTray), 1);
    EXPECT_EQ(static_cast<int>(TrayEvent::StopGame), 2);
    EXPECT_EQ(static_cast<int>(TrayEvent::Exit), 3);
}

struct ChoiceCase {
    int id;
    std::optional<TrayEvent> event;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << "menu id " << c.id << " -> " << describe(c.event); }

class MenuChoice : public ::testing::TestWithParam<ChoiceCase> {};
TEST_P(MenuChoice, GivesItsEvent) { EXPECT_EQ(describe(tray::event_for_menu_choice(GetParam().id)), describe(GetParam().event)); }
// Besides the four valid ids, 0 and 5 probe both edges of the range and -1 a negative id.
INSTANTIATE_TEST_SUITE_P(Tray, MenuChoice,
                         ::testing::Values(ChoiceCase{1, TrayEvent::Open}, ChoiceCase{2, TrayEvent::MinimizeToTray},
                                           ChoiceCase{3, TrayEvent::StopGame}, ChoiceCase{4, TrayEvent::Exit},
                                           ChoiceCase{0, std::nullopt},  // the menu was dismissed
                                           ChoiceCase{5, std::nullopt}, ChoiceCase{-1, std::nullopt}));

struct ClickCase {
    IconClick click;
    std::optional<TrayEvent> event;
};
void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << "click " << static_cast<int>(c.click) << " -> " << describe(c.event);
}

class IconClicks : public ::testing::TestWithParam<ClickCase> {};
TEST_P(IconClicks, GiveTheirEvent) { EXPECT_EQ(describe(tray::event_for_click(GetParam().click)), describe(GetParam().event)); }
INSTANTIATE_TEST_SUITE_P(Tray, IconClicks,
                         ::testing::Values(ClickCase{IconClick::Left, TrayEvent::Open},
                                           ClickCase{IconClick::DoubleLeft, TrayEvent::Open},
                                           ClickCase{IconClick::Context, std::nullopt},  // the menu opens instead
                                           ClickCase{IconClick::Middle, std::nullopt},
                                           ClickCase{IconClick::Unknown, std::nullopt}));

// n counts copies, not bytes: 130 copies of a Cyrillic letter are 260 bytes of UTF-8 but 130
// UTF-16 units.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct TooltipCase {
    std::string name;
    std::string text;
    std::string shown;
};
void PrintTo(const TooltipCase& c, std::ostream* os) { *os << c.name; }

class Tooltip : public ::testing::TestWithParam<TooltipCase> {};
TEST_P(Tooltip, IsCutAt127Utf16Units) { EXPECT_EQ(tray::tooltip_text(GetParam().text), GetParam().shown); }
// An emoji takes two UTF-16 units. "a" with 64 of them is 129 units, and 63 fit exactly: 1 + 126 =
// 127. "ab" with 63 is 128, so one whole emoji goes and the result has 126 units, one short of the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Tray, Tooltip,
    ::testing::Values(TooltipCase{"the launcher's own", std::string(tray::kTooltip), "QuillMarsh Launcher"},
                      TooltipCase{"127 letters stay", std::string(127, 'a'), std::string(127, 'a')},
                      TooltipCase{"200 letters", std::string(200, 'a'), std::string(127, 'a')},
                      TooltipCase{"Cyrillic counts one unit a letter", repeat("я", 130), repeat("я", 127)},
                      TooltipCase{"a pair that would pass 127 is left out whole", "a" + repeat("😀", 64),
                                  "a" + repeat("😀", 63)},
                      TooltipCase{"a pair is never split", "ab" + repeat("😀", 63), "ab" + repeat("😀", 62)},
                      TooltipCase{"empty", "", ""}));

}  // namespace
}  // namespace qm
