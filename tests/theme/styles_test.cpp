// The states where the style functions are easy to get wrong: the looks that must change, the ones that must
// not, and the looks that fall back to the active state or the base theme.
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
using ui::Color;

using AnyStyle = std::variant<ui::ButtonStyle, ui::TextInputStyle, ui::TogglerStyle, ui::CheckboxStyle, ui::ContainerStyle>;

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
    const ui::Radius left{11, 0, 0, 11}, right{0, 11, 11, 0};
    const Color red_hover = Color::rgba(0.86f, 0.15f, 0.15f, 1), red_press = Color::rgba(0.7f, 0.1f, 0.1f, 1);
    const ui::Gradient flat = ui::Gradient::vertical({{0, Color::rgba(0.15f, 0.4f, 0.5f, 1)}, {1, Color::rgba(0.15f, 0.4f, 0.5f, 1)}});
    std::vector<StyleCase> c = {
        {"disabled danger button: clear, muted label and border", danger_button_style(BASE, ButtonStatus::Disabled),
         ui::ButtonStyle{.background = Color::transparent(), .text_color = TEXT_MUTED, .border = {TEXT_MUTED, 1, 8}}},
        {"hovered danger button: filled, light label", danger_button_style(BASE, ButtonStatus::Hovered),
         ui::ButtonStyle{.background = DANGER, .text_color = TEXT, .border = {DANGER, 1, 8}}},
        {"pressed danger button: filled, light label", danger_button_style(BASE, ButtonStatus::Pressed),
         ui::ButtonStyle{.background = DANGER, .text_color = TEXT, .border = {DANGER, 1, 8}}},
        {"disabled sign-in button: flat fill, faint half-pixel border, no shadow, label at full alpha",
         auth_primary_button_style(ButtonStatus::Disabled),
         ui::ButtonStyle{.background = flat, .text_color = TEXT_ON_ACCENT, .border = {Color::rgba(0.35f, 0.94f, 1, 0.3f), 0.5f, 8}}},
        {"disabled input looks active", input_style(BASE, input(Kind::Disabled)), input_style(BASE, input(Kind::Active))},
        {"focused input under the pointer keeps the accent border", input_style(BASE, input(Kind::Focused, true)),
         ui::TextInputStyle{.background = BG_INPUT, .border = {ACCENT, 1, 8}, .icon = TEXT_MUTED, .placeholder = TEXT_MUTED,
                            .value = TEXT, .selection = ACCENT.with_alpha(0.18f)}},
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
        {"checked and hovered checkbox is blue", auth_checkbox_style(BASE, {ui::CheckboxStatus::Kind::Hovered, true}),
         [] {
             ui::CheckboxStyle s = ui::default_checkbox_style(BASE, {ui::CheckboxStatus::Kind::Hovered, true});
             s.text_color = TEXT;
             s.background = Color::rgba(0.28f, 0.36f, 1, 1);
             s.icon = Color::white();
             s.border.color = Color::rgba(0.4f, 0.5f, 1, 1);
             return s;
         }()},
        {"artwork frame has no background", server_artwork_frame_style(BASE), ui::ContainerStyle{.border = {BORDER_HOVER, 1, 10}}},
        {"hovered close segment turns red with a white glyph", titlebar_segment_style(TitlebarSegment::Close)(BASE, ButtonStatus::Hovered),
         ui::ButtonStyle{.background = red_hover, .text_color = Color::white(), .border = {Color::transparent(), 0, right}}},
        {"pressed close segment turns dark red", titlebar_segment_style(TitlebarSegment::Close)(BASE, ButtonStatus::Pressed),
         ui::ButtonStyle{.background = red_press, .text_color = Color::white(), .border = {Color::transparent(), 0, right}}},
        {"disabled close segment stays clear", titlebar_segment_style(TitlebarSegment::Close)(BASE, ButtonStatus::Disabled),
         titlebar_segment_style(TitlebarSegment::Close)(BASE, ButtonStatus::Active)},
    };
    for (ButtonStatus s : STATES) {
        c.push_back({std::string("active sidebar item, ") + name_of(s), shell_nav_style(true)(BASE, s),
                     ui::ButtonStyle{.background = Color::rgba(0, 0.55f, 0.75f, 0.15f), .text_color = CYAN, .border = {CYAN, 1, 9}}});
        c.push_back({std::string("selected tab, ") + name_of(s), nav_button_style(true)(BASE, s),
                     ui::ButtonStyle{.background = ACCENT.with_alpha(0.18f), .text_color = ACCENT, .border = {ACCENT, 1, 8}}});
    }
    // The two plain segments light up white, never red, and differ only in their corners.
    const ui::ButtonStyle plain[] = {{.background = Color::transparent(), .text_color = TEXT},
                                     {.background = Color::white().with_alpha(0.12f), .text_color = ACCENT},
                                     {.background = Color::white().with_alpha(0.2f), .text_color = ACCENT_LIGHT},
                                     {.background = Color::transparent(), .text_color = TEXT}};
    for (std::size_t i = 0; i < 4; ++i)
        for (auto [segment, radius, name] : {std::tuple{TitlebarSegment::Left, left, "left"}, std::tuple{TitlebarSegment::Right, right, "right"}}) {
            ui::ButtonStyle want = plain[i];
            want.border = {Color::transparent(), 0, radius};
            c.push_back({std::string(name) + " segment, " + name_of(STATES[i]), titlebar_segment_style(segment)(BASE, STATES[i]), want});
        }
    return c;
}

class EdgeStates : public ::testing::TestWithParam<StyleCase> {};

TEST_P(EdgeStates, LookAsTheTableSays) { EXPECT_TRUE(GetParam().actual == GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Styles, EdgeStates, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace qm
