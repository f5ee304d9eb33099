// The states where the style functions are easy to get wrong: the looks that must not change with the state,
// and the looks that fall back to the active state or the base theme. What the looks are is the style sheet's
// golden image (style_sheet_test.cpp).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "theme/palette.hpp"
#include "theme/styles.hpp"

namespace qm {
namespace {

using namespace theme;
using ui::ButtonStatus;

using AnyStyle = std::variant<ui::ButtonStyle, ui::TextInputStyle, ui::TogglerStyle, ui::CheckboxStyle>;

struct StyleCase {
    std::string name;
    AnyStyle actual;
    AnyStyle expected;
};
void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

const ui::Theme BASE = ui::Theme::dark();
constexpr ButtonStatus STATES[] = {ButtonStatus::Active, ButtonStatus::Hovered, ButtonStatus::Pressed, ButtonStatus::Disabled};
const char* name_of(ButtonStatus s) {
    switch (s) {
        case ButtonStatus::Active: return "active";
        case ButtonStatus::Hovered: return "hovered";
        case ButtonStatus::Pressed: return "pressed";
        case ButtonStatus::Disabled: return "disabled";
    }
    return "?";
}

ui::TextInputStatus input(ui::TextInputStatus::Kind kind, bool hovered = false) { return {kind, hovered}; }

std::vector<StyleCase> cases() {
    using Kind = ui::TextInputStatus::Kind;
    std::vector<StyleCase> c = {
        {"disabled input looks active", input_style(BASE, input(Kind::Disabled)), input_style(BASE, input(Kind::Active))},
        {"disabled toggler that is on shows the off track", mod_toggle_style(BASE, {ui::TogglerStatus::Kind::Disabled, true}),
         mod_toggle_style(BASE, {ui::TogglerStatus::Kind::Active, false})},
        {"hovering a toggler that is on changes nothing", mod_toggle_style(BASE, {ui::TogglerStatus::Kind::Hovered, true}),
         mod_toggle_style(BASE, {ui::TogglerStatus::Kind::Active, true})},
        {"checked but disabled checkbox keeps the base look, label in TEXT",
         auth_checkbox_style(BASE, {ui::CheckboxStatus::Kind::Disabled, true}),
         [] {
             ui::CheckboxStyle s = ui::default_checkbox_style(BASE, {ui::CheckboxStatus::Kind::Disabled, true});
             s.text_color = TEXT;
             return s;
         }()},
        {"disabled close segment stays clear", titlebar_segment_style(TitlebarSegment::Close)(BASE, ButtonStatus::Disabled),
         titlebar_segment_style(TitlebarSegment::Close)(BASE, ButtonStatus::Active)},
    };
    // The page that is shown keeps its mark whatever the pointer does.
    for (ButtonStatus s : STATES) {
        if (s == ButtonStatus::Active) continue;
        c.push_back({std::string("active sidebar item, ") + name_of(s), shell_nav_style(true)(BASE, s),
                     shell_nav_style(true)(BASE, ButtonStatus::Active)});
        c.push_back({std::string("selected tab, ") + name_of(s), nav_button_style(true)(BASE, s),
                     nav_button_style(true)(BASE, ButtonStatus::Active)});
    }
    // The two plain segments of the title strip differ only in their corners.
    for (ButtonStatus s : STATES) {
        const ui::ButtonStyle right = titlebar_segment_style(TitlebarSegment::Right)(BASE, s);
        ui::ButtonStyle left = titlebar_segment_style(TitlebarSegment::Left)(BASE, s);
        left.border.radius = right.border.radius;
        c.push_back({std::string("left segment with the right one's corners, ") + name_of(s), left, right});
    }
    return c;
}

class EdgeStates : public ::testing::TestWithParam<StyleCase> {};

TEST_P(EdgeStates, LookAsTheTableSays) { EXPECT_TRUE(GetParam().actual == GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Styles, EdgeStates, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace qm
