// What the two log overlays draw alike (the debug console's and the crash report's): the labels and buttons,
// the backdrop with the title bar, and the log that leaves room for the rows under it. Private to the views.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/core/launcher.hpp"
#include "app/views/parts.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app::log_overlay {

inline constexpr float kHintHeight = 11 * 1.3f;           // one line of the hint at size 11

inline ui::Element label(std::string_view text, float size, ui::Color color) { return ui::text(text).size(size).color(color); }

// A button of one or two texts (the glyph first), spacing 6.
inline ui::Element labelled(std::vector<ui::Element> parts) { return ui::row(std::move(parts)).spacing(6).align_y(ui::Align::Center); }

inline ui::Element action_button(ui::Element content, ui::ButtonStyleFn style, ui::Padding padding, Message press) {
    return ui::button(std::move(content)).padding(padding).style(std::move(style)).on_press(to_ui(std::move(press)));
}

// The overlay around a card: the press guard, the backdrop, the title bar and the card in the space below.
inline ui::Element overlay(ui::Element card) {
    auto body = ui::column({title_bar(), ui::container(std::move(card)).width(ui::Fill).height(ui::Fill).padding({16, 32})})
                    .width(ui::Fill)
                    .height(ui::Fill);
    auto backdrop = ui::container(std::move(body))
                        .width(ui::Fill)
                        .height(ui::Fill)
                        .style(theme::backdrop_style);
    return ui::mouse_area(std::move(backdrop)).on_press(to_ui(msg::Noop{}));
}

// The log takes its text's height, but never more than leaves `below` for the rows under it: a column gives
// its shrinking children the space left in order, so a long log would leave them nothing.
inline ui::Element log_above(ui::Element log, float spacing, std::vector<ui::Element> rows, float below) {
    return ui::responsive([log = std::move(log), spacing, rows = std::move(rows), below](ui::Size size) {
        std::vector<ui::Element> children{
            ui::container(log).width(ui::Fill).max_height(std::max(0.0f, size.height - below))};
        for (const auto& r : rows) children.push_back(r);
        return ui::Element(ui::column(std::move(children)).spacing(spacing).width(ui::Fill));
    });
}

}  // namespace qm::app::log_overlay
