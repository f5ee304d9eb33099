/*
 * Moves the parts into one row and wraps it in a styled frame.
 */
#include "auth/field.hpp"

#include "theme/styles.hpp"

namespace qm::auth {

ui::Element field(ui::Element input, ui::Element icon, ui::Element trailing) {
    std::vector<ui::Element> parts{std::move(icon), std::move(input)};
    // An empty trailing element is left out, so it gets no spacing.
    if (trailing) parts.push_back(std::move(trailing));
    return ui::container(ui::row(std::move(parts)).spacing(14).align_y(ui::Align::Center))
        .width(ui::Fill)
        .height(50)
        .padding({0, 14})
        .style(theme::auth_field_style);
}

}  // namespace qm::auth
