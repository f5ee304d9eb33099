/*
 * Builds one element tree that shows the theme's colours and styles, and finds single boxes in its
 * laid-out form. style_sheet() stacks a heading and a block for each section, and each block comes
 * from its own function returning a finished row or column. States such as hovered or pressed are
 * passed to the style functions as plain values, so every look can stand on the page at once.
 * Boxes that are to be found again carry an id made of a prefix and a table name; the caller lays
 * the tree out first, then passes its root and such an id to bounds_of(). No state is kept between
 * calls, only constants are shared.
 */
#include "style_sheet.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "theme/palette.hpp"
#include "theme/styles.hpp"

namespace qm::theme::testing {
namespace {

using ui::ButtonStatus;
using ui::Element;

// The theme for the records that are computed while the tree is built: buttons, inputs and the
// menu. Containers, pick lists, togglers and checkboxes hand over a style function instead and get
// their theme as its argument.
const ui::Theme BASE = ui::Theme::dark();

// Texts outside the boxes have whole-pixel line heights, so every box starts on a pixel boundary and the tests
// can probe exact pixels.
Element caption(std::string_view s, float width) {
    // The fixed width matches that of the sample above, so a long name cannot widen its column and
    // push the following boxes sideways.
    return ui::text(s).size(9).line_height(ui::LineHeight::pixels(12)).color(TEXT_SECONDARY).width(width);
}
Element heading(std::string_view s) {
    return ui::text(s).size(12).line_height(ui::LineHeight::pixels(16)).weight(ui::Weight::Semibold).color(TEXT_SECONDARY);
}

// A button record drawn as the button draws it: its box and its label's colour.
ui::ContainerStyle as_box(const ui::ButtonStyle& b) {
    // The label in button_rows() sets no colour itself, so it depends on the text_color passed on
    // here.
    return {.text_color = b.text_color, .background = b.background, .border = b.border, .shadow = b.shadow};
}

// The row fills the sheet exactly: 16 swatches of 70 pixels and 15 gaps of 8 make 1240, and the
// page's padding of 20 on both sides brings that to the 1280 of SHEET_SIZE. One more colour needs
// narrower swatches, smaller gaps or a wider sheet.
Element palette_row() {
    const std::pair<const char*, ui::Color> colours[] = {
        {"TEXT", TEXT}, {"TEXT_SECONDARY", TEXT_SECONDARY}, {"TEXT_MUTED", TEXT_MUTED}, {"TEXT_ON_ACCENT", TEXT_ON_ACCENT},
        {"ACCENT", ACCENT}, {"ACCENT_LIGHT", ACCENT_LIGHT}, {"CYAN", CYAN}, {"BG_WINDOW", BG_WINDOW},
        {"BG_CARD", BG_CARD}, {"BG_CARD_HOVER", BG_CARD_HOVER}, {"BG_INPUT", BG_INPUT}, {"BORDER", BORDER},
        {"BORDER_HOVER", BORDER_HOVER}, {"DANGER", DANGER}, {"SUCCESS", SUCCESS}, {"WARNING", WARNING}};
    std::vector<Element> swatches;
    // The thin border keeps the BG_WINDOW swatch visible on a page of the same colour. Tests read
    // the swatch at its centre, away from that border.
    for (const auto& [name, colour] : colours)
        swatches.push_back(ui::column({ui::container(ui::space())
                                           .width(70)
                                           .height(34)
                                           .style(ui::ContainerStyle{.background = colour, .border = {TEXT_MUTED, 1, 0}})
                                           .id(std::string("swatch-") + name),
                                       caption(name, 70)})
                               .spacing(3));
    return ui::row(std::move(swatches)).spacing(8);
}

Element containers() {
    // Each name becomes both the caption and the end of the id, as in "container-home_card". The
    // tests look boxes up by these ids, so renaming an entry here means renaming it there.
    const std::pair<const char*, ui::ContainerStyle (*)(const ui::Theme&)> styles[] = {
        {"card", card_style}, {"auth_card", auth_card_style}, {"auth_logo", auth_logo_style},
        {"home_card", home_card_style}, {"auth_field", auth_field_style}, {"brand_logo", brand_logo_style},
        {"glass_card", glass_card_style}, {"root_window", root_window_style}, {"shell_glass", shell_glass_style},
        {"preloader_card", preloader_card_style}, {"server_info_card", server_info_card_style},
        {"server_artwork_frame", server_artwork_frame_style}, {"window_controls_pill", window_controls_pill_style}};
    std::vector<Element> rows[2];
    // Indices 0 to 6 go to the first row and 7 to 12 to the second, so "glass_card" ends the first
    // and "root_window" starts the second. A full row takes 7 × 110 + 6 × 48 = 1058 of the 1240
    // pixels available.
    for (std::size_t i = 0; i < std::size(styles); ++i) {
        const auto& [name, style] = styles[i];
        // The short sample text starts at the left padding, which leaves bare fill on the right,
        // where a test reads 16 pixels in from the edge. Another test reads 2 pixels below the
        // box, so the gap of 5 above the caption must stay wider than that.
        rows[i < 7 ? 0 : 1].push_back(ui::column({ui::container(ui::text("Aa").size(12))
                                                      .padding(6)
                                                      .width(110)
                                                      .height(76)
                                                      .style(style)
                                                      .id(std::string("container-") + name),
                                                  caption(name, 110)})
                                          .spacing(5));
    }
    // Shadows fall outside their boxes; the wide gaps give them room before the next box begins.
    return ui::column({ui::row(std::move(rows[0])).spacing(48), ui::row(std::move(rows[1])).spacing(48)}).spacing(30);
}

// The header captions and the cells of each row both walk this table, so their columns stay in the
// same order. The words also end the buttons' ids.
constexpr std::pair<const char*, ButtonStatus> BUTTON_STATES[] = {
    {"active", ButtonStatus::Active}, {"hovered", ButtonStatus::Hovered}, {"pressed", ButtonStatus::Pressed},
    {"disabled", ButtonStatus::Disabled}};

// One line per style and one column per state. A block is 130 + 4 × 104 + 4 × 8 = 578 pixels wide,
// so two of them with a gap of 40 take 1196 and fit beside each other.
Element button_rows(const std::vector<std::pair<std::string, ui::ButtonStyleFn>>& styles) {
    // An empty cell as wide as the name column below, so that each state's caption stands over its
    // own cells.
    std::vector<Element> header = {ui::space(130, 12)};
    for (const auto& [word, status] : BUTTON_STATES) header.push_back(caption(word, 104));
    std::vector<Element> rows = {ui::row(std::move(header)).spacing(8)};
    for (const auto& [name, style] : styles) {
        std::vector<Element> cells = {ui::text(name).size(10).line_height(ui::LineHeight::pixels(13)).color(TEXT_SECONDARY).width(130)};
        // The style is called here, with a chosen status, and the result is drawn by a plain
        // container. A real button would pick the status itself, and the four states could not be
        // shown together.
        for (const auto& [word, status] : BUTTON_STATES)
            cells.push_back(ui::container(ui::text("Играть").size(11))
                                .width(104)
                                .height(26)
                                .align_x(ui::Align::Center)
                                .align_y(ui::Align::Center)
                                .style(as_box(style(BASE, status)))
                                .id("button-" + name + "-" + word));
        rows.push_back(ui::row(std::move(cells)).spacing(8).align_y(ui::Align::Center));
    }
    return ui::column(std::move(rows)).spacing(9);
}

Element buttons() {
    // This style depends on the status alone; the lambda adds the unused theme parameter that
    // ButtonStyleFn calls for.
    auto auth_primary = [](const ui::Theme&, ButtonStatus s) { return auth_primary_button_style(s); };
    // Entries with an argument, such as shell_nav_style(true), are calls that return the style
    // function to show. The names go into the ids unchanged, spaces included: "segment Left" gives
    // "button-segment Left-hovered", which a test looks up.
    return ui::row({button_rows({{"primary_button", primary_button_style},
                                 {"secondary_button", secondary_button_style},
                                 {"danger_button", danger_button_style},
                                 {"hero_play_button", hero_play_button_style},
                                 {"auth_primary_button", auth_primary},
                                 {"auth_link", auth_link_style},
                                 {"titlebar_button", titlebar_button_style},
                                 {"shell_control", shell_control_style},
                                 {"home_news", home_news_style}}),
                    button_rows({{"card_button", card_button_style},
                                 {"shell_nav(false)", shell_nav_style(false)},
                                 {"shell_nav(true)", shell_nav_style(true)},
                                 {"nav_button(false)", nav_button_style(false)},
                                 {"nav_button(true)", nav_button_style(true)},
                                 {"segment Left", titlebar_segment_style(TitlebarSegment::Left)},
                                 {"segment Right", titlebar_segment_style(TitlebarSegment::Right)},
                                 {"segment Close", titlebar_segment_style(TitlebarSegment::Close)}})})
        .spacing(40);
}

// An input record: its box, the icon's colour, a selected word on the selection colour, the value and the
// placeholder.
Element input_box(const ui::TextInputStyle& s, const std::string& id) {
    auto fill = [](ui::Color c) { return ui::ContainerStyle{.background = c}; };
    return ui::container(ui::row({ui::container(ui::space()).width(10).height(10).style(fill(s.icon)),
                                  ui::container(ui::text("выбор").size(12).color(s.value)).padding({1, 2}).style(fill(s.selection)),
                                  ui::text("ввод").size(12).color(s.value), ui::text("подсказка").size(12).color(s.placeholder)})
                             .spacing(6)
                             .align_y(ui::Align::Center))
        .padding({0, 10})
        .width(190)
        .height(34)
        .align_y(ui::Align::Center)
        .style(ui::ContainerStyle{.background = s.background, .border = s.border})
        .id(id);
}

Element inputs() {
    using Kind = ui::TextInputStatus::Kind;
    // The second value tells whether the pointer is over the field. It is spelled out only for the
    // focused kind, which is shown both ways.
    const std::pair<const char*, ui::TextInputStatus> states[] = {{"active", {Kind::Active}},
                                                                  {"hovered", {Kind::Hovered}},
                                                                  {"focused", {Kind::Focused, false}},
                                                                  {"focused, hovered", {Kind::Focused, true}},
                                                                  {"disabled", {Kind::Disabled}}};
    std::vector<Element> cells;
    for (const auto& [word, status] : states)
        cells.push_back(ui::column({input_box(input_style(BASE, status), std::string("input-") + word),
                                    caption(std::string("input, ") + word, 190)})
                            .spacing(4));
    // One cell with a default status stands for all states. If auth_input_style begins to tell
    // states apart, it needs a cell for each, as input_style has. With this one the row takes 6 ×
    // 190 + 5 × 10 = 1190 pixels.
    cells.push_back(ui::column({input_box(auth_input_style(BASE, {}), "auth_input"), caption("auth_input, every state", 190)}).spacing(4));
    return ui::row(std::move(cells)).spacing(10);
}

Element pick_lists() {
    using Kind = ui::PickListStatus::Kind;
    const std::pair<const char*, ui::PickListStatus> states[] = {
        {"active", {Kind::Active}}, {"hovered", {Kind::Hovered}}, {"opened", {Kind::Opened, false}}, {"opened, hovered", {Kind::Opened, true}}};
    const std::vector<std::string> orders = {"Название А–Я", "Название Я–А", "Тип: моды сначала"};
    std::vector<Element> cells;
    // These are real pick lists, but the lambda ignores the status the widget reports and applies
    // the one from the table. The status is captured as a named copy because a structured binding
    // cannot be captured directly in C++17, and the copy outlives the loop. The message that
    // on_select returns has no meaning here.
    for (const auto& [word, status] : states)
        cells.push_back(ui::column({ui::pick_list(orders, 0)
                                        .text_size(12)
                                        .width(190)
                                        .style([status = status](const ui::Theme& t, ui::PickListStatus) { return mod_sort_style(t, status); })
                                        .on_select([](std::size_t) { return ui::Message(0); }),
                                    caption(std::string("mod_sort, ") + word, 190)})
                            .spacing(4));
    // The menu is put together by hand from its record, so it can be shown without opening a list.
    const ui::MenuStyle m = mod_sort_menu_style(BASE);
    std::vector<Element> entries;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        // The middle entry plays the one under the pointer and takes the selected colours; the
        // other two use the menu's ordinary text colour and a default background.
        const bool under_pointer = i == 1;
        entries.push_back(ui::container(ui::text(orders[i]).size(12).color(under_pointer ? m.selected_text_color : m.text_color))
                              .padding({5, 10})
                              .width(ui::Fill)
                              .style(ui::ContainerStyle{.background = under_pointer ? m.selected_background : ui::Background{}}));
    }
    // The padding of 1 keeps the highlighted entry's fill off the outermost pixel of the box,
    // where the border is drawn.
    Element menu = ui::container(ui::column(std::move(entries))).padding(1).width(190).style(
        ui::ContainerStyle{.background = m.background, .border = m.border, .shadow = m.shadow});
    cells.push_back(ui::column({std::move(menu), caption("mod_sort_menu", 190)}).spacing(4));
    return ui::row(std::move(cells)).spacing(10);
}

Element switches() {
    using TK = ui::TogglerStatus::Kind;
    using CK = ui::CheckboxStatus::Kind;
    const std::pair<const char*, TK> toggles[] = {{"active", TK::Active}, {"hovered", TK::Hovered}, {"disabled", TK::Disabled}};
    const std::pair<const char*, CK> checks[] = {{"active", CK::Active}, {"hovered", CK::Hovered}, {"disabled", CK::Disabled}};
    std::vector<Element> togglers, boxes;
    // The outer loop puts the three off states before the three on states, in both rows: 6
    // togglers and 6 checkboxes.
    for (bool on : {false, true}) {
        for (const auto& [word, kind] : toggles) {
            // The same value of on goes to the widget and into the status its style gets, so the
            // drawn position and the colours agree. As in pick_lists(), the lambda ignores the
            // reported status.
            const ui::TogglerStatus status{kind, on};
            togglers.push_back(ui::column({ui::toggler(on)
                                               .size(20)
                                               .style([status](const ui::Theme& t, ui::TogglerStatus) { return mod_toggle_style(t, status); })
                                               .on_toggle([](bool) { return ui::Message(0); }),
                                           caption(std::string(on ? "on, " : "off, ") + word, 90)})
                                   .spacing(4));
        }
        for (const auto& [word, kind] : checks) {
            const ui::CheckboxStatus status{kind, on};
            boxes.push_back(ui::column({ui::checkbox("Запомнить меня", on)
                                            .text_size(12)
                                            .style([status](const ui::Theme& t, ui::CheckboxStatus) { return auth_checkbox_style(t, status); })
                                            .on_toggle([](bool) { return ui::Message(0); }),
                                        caption(std::string(on ? "checked, " : "unchecked, ") + word, 130)})
                                .spacing(4));
        }
    }
    return ui::column({ui::row(std::move(togglers)).spacing(10), ui::row(std::move(boxes)).spacing(14)}).spacing(10);
}

// Searches depth first, a node before its children, so the first match wins when an id occurs
// twice. A node without an element is passed over, but its children are still searched. The result
// points into the given tree and is valid only as long as that tree is; null means the id was not
// found.
const ui::LayoutNode* find(const ui::LayoutNode& node, const std::string& id) {
    if (node.element && node.element->id == id) return &node;
    for (const auto& child : node.children)
        if (auto* hit = find(child, id)) return hit;
    return nullptr;
}

}  // namespace

Element style_sheet() {
    // The vertical positions add up in whole pixels: with the padding of 20, a heading of 16 and a
    // gap of 12, the swatches start at y = 48.
    Element page = ui::column({heading("Палитра"), palette_row(), heading("Контейнеры"), containers(), heading("Кнопки"),
                               buttons(), heading("Поля ввода"), inputs(), heading("Список и меню"), pick_lists(),
                               heading("Переключатели и флажки"), switches()})
                       .spacing(12)
                       .padding(20);
    // Filling the whole sheet with BG_WINDOW gives translucent styles a known colour beneath them,
    // which the tests use to work out the expected pixels. TEXT is the colour for texts that get
    // none from themselves or from a nearer container.
    return ui::container(std::move(page))
        .width(ui::Fill)
        .height(ui::Fill)
        .style(ui::ContainerStyle{.text_color = TEXT, .background = BG_WINDOW});
}

// The rectangle is returned by value, so it stays usable after the tree is gone. Its coordinates
// are those of the whole sheet, and the tests use them directly as pixel positions in the image.
// An unknown id gives nullopt, which a caller must tell apart from an empty rectangle.
std::optional<ui::Rect> bounds_of(const ui::LayoutNode& root, const std::string& id) {
    const ui::LayoutNode* node = find(root, id);
    if (!node) return std::nullopt;
    return node->bounds;
}

}  // namespace qm::theme::testing
