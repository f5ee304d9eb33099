// The window's one view: the base screen in the window's outline, at most one overlay, the toasts, and the
// strip along the top edge that drags the window where nothing else takes the press.
#include "app/core/launcher.hpp"
#include "app/views/parts.hpp"
#include "app/views/rules.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

constexpr float kDragStripHeight = 48;

}  // namespace

ui::Element Launcher::view() const {
    ui::Element base;
    switch (base_screen(*this)) {
        case BaseScreen::Shell:
            base = ui::responsive([this](ui::Size size) { return view_authenticated(size, *profile); });
            break;
        case BaseScreen::Splash: base = view_splash_screen(); break;
        case BaseScreen::SignIn: base = view_auth_screen(); break;
    }
    // No clip: a full-window picture covers the outline's border and corners.
    ui::Element root = ui::container(std::move(base)).width(ui::Fill).height(ui::Fill).style(theme::root_window_style);

    const OverlayKind kind = overlay_kind(*this);
    ui::Element overlay;
    switch (kind) {
        case OverlayKind::None: break;
        case OverlayKind::ConnectionError: overlay = view_connection_overlay(); break;
        case OverlayKind::UpdateModal: overlay = view_update_modal(); break;
        case OverlayKind::Migration: overlay = view_migration_overlay(); break;
        case OverlayKind::UpdatedNotice: overlay = view_updated_overlay(); break;
        case OverlayKind::Welcome: overlay = view_welcome_overlay(); break;
        case OverlayKind::DebugConsole: overlay = view_debug_console(); break;
        case OverlayKind::Launch: overlay = view_launch_overlay(); break;
        case OverlayKind::CrashReport: overlay = view_crash_overlay(); break;
        case OverlayKind::BusyPreloader: overlay = view_busy_preloader(); break;
    }

    // The base screen stays the first layer, so its widget state (focus, caret) outlives the overlays.
    std::vector<ui::Element> layers{std::move(root)};
    if (has_click_guard(kind)) layers.push_back(click_guard());
    if (kind != OverlayKind::None) layers.push_back(std::move(overlay));
    layers.push_back(view_toasts());

    ui::Element drag_strip =
        ui::mouse_area(ui::space(ui::Fill, kDragStripHeight)).on_press(to_ui(msg::DragWindow{}));
    // A stack takes its first layer's size: the outer one must fill the window itself, not take the strip's 48.
    return ui::stack({std::move(drag_strip), ui::stack(std::move(layers)).width(ui::Fill).height(ui::Fill)})
        .width(ui::Fill)
        .height(ui::Fill);
}

ui::Element Launcher::view_window_controls() {
    auto segment = [](std::string_view glyph, theme::TitlebarSegment part, Message press) {
        return ui::button(ui::container(ui::text(glyph).size(14)).center())
            .width(39)
            .height(34)
            .padding(0)
            .style(theme::titlebar_segment_style(part))
            .on_press(to_ui(std::move(press)));
    };
    return ui::container(ui::row({
                                     segment("—", theme::TitlebarSegment::Left, msg::MinimizeWindow{}),
                                     ui::container(ui::space())
                                         .width(1)
                                         .height(18)
                                         .style(theme::pill_divider_style),
                                     segment("✕", theme::TitlebarSegment::Close, msg::CloseWindow{}),
                                 })
                             .align_y(ui::Align::Center))
        .padding(1)
        .style(theme::window_controls_pill_style);
}

}  // namespace qm::app
