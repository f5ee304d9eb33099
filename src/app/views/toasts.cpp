// The toast layer: one card per toast at the top right, oldest first; only their close buttons take presses.
#include "app/core/launcher.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

struct ToastLook {
    // A view is enough here because `look_of` fills it from string literals, which live as long as
    // the program.
    std::string_view glyph;
    ui::Color accent;
};

ToastLook look_of(ToastKind kind) {
    switch (kind) {
        case ToastKind::Success: return {"✓", theme::SUCCESS};
        case ToastKind::Error: return {"✕", theme::DANGER};
        case ToastKind::Warning: return {"⚠", theme::WARNING};
        // Info leaves the switch for the return below, which also gives a value outside the listed
        // kinds a valid look.
        case ToastKind::Info: break;
    }
    return {"ℹ", theme::ACCENT};
}

// The text fills what the glyph and the close button leave of the fixed 360, which keeps the
// button at the right edge for short texts. The button sends the toast's id and not its position,
// so the message still names the same toast after others have gone.
ui::Element toast_card(const Toast& toast) {
    const ToastLook look = look_of(toast.kind);
    auto close = ui::button(ui::text("✕").size(12).color(theme::TEXT_MUTED))
                     .padding(2)
                     .style(theme::toast_close_style)
                     .on_press(to_ui(msg::DismissToast{toast.id}));
    return ui::container(ui::row({ui::text(look.glyph).size(15).color(look.accent),
                                  ui::text(toast.text).size(14).color(theme::TEXT).width(ui::Fill), std::move(close)})
                             .spacing(10)
                             .align_y(ui::Align::Center))
        .width(360)
        .padding({10, 14})
        .style(theme::toast_style(look.accent));
}

}  // namespace

ui::Element Launcher::view_toasts() const {
    // An empty layer of the same filling size keeps the layout around it unchanged when the last
    // toast goes.
    if (toasts.empty()) return ui::container(ui::space()).width(ui::Fill).height(ui::Fill);
    std::vector<ui::Element> cards;
    cards.reserve(toasts.size());
    for (const Toast& toast : toasts) cards.push_back(toast_card(toast));
    // The padding is vertical then horizontal: the cards start 44 below the top and end 20 from
    // the right edge.
    return ui::container(ui::column(std::move(cards)).spacing(8))
        .width(ui::Fill)
        .height(ui::Fill)
        .padding({44, 20})
        .align_x(ui::Align::End)
        .align_y(ui::Align::Start);
}

}  // namespace qm::app
