// The signed-in shell: the background across the window, the sidebar panel at the left, the page of the current
// tab in the content panel at the right, and the top bar over the band above both. Every framed area is a
// glass panel: a crop of the frosted background exactly under it, with the tinted glass over the crop.
#include <fmt/format.h>

#include <algorithm>

#include "app/core/launcher.hpp"
#include "app/views/parts.hpp"
#include "app/views/rules.hpp"
#include "assets/pictures.hpp"
#include "icons/icons.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

// The panel rectangles and the paddings in `view_authenticated` both use these values and must
// agree: the rectangles decide which part of the background is frosted, the paddings where the
// panel really lands.
constexpr float kSidebarWidth = 246, kMargin = 32, kPanelGap = 16, kPanelTop = 84;
constexpr float kPagePadding = 18;
constexpr ui::Font kSemibold{ui::UI_FAMILY, ui::Weight::Semibold};

// A window 700 high gives 700 - 84 - 32 = 584. The floor of 1 keeps the height positive when the
// window is lower than the margins need.
float content_height(ui::Size window) { return std::max(window.height - kPanelTop - kMargin, 1.0f); }

// The caller decides what counts as highlighted and which message to send, so one entry can stand
// for several tabs or start a load.
ui::Element nav_item(icons::Icon icon, std::string_view label, bool highlighted, Message press) {
    // The label has no colour of its own: the nav style gives it, so it follows hover and the highlight.
    auto content = ui::row({icons::view(icon, 22, highlighted ? theme::CYAN : theme::TEXT), ui::text(label).size(16)})
                       .spacing(15)
                       .align_y(ui::Align::Center);
    return ui::button(std::move(content))
        .width(ui::Fill)
        .height(44)
        .padding({10, 16})
        .style(theme::shell_nav_style(highlighted))
        .on_press(to_ui(std::move(press)));
}

ui::Element community_button(ui::SvgHandle logo, Message press) {
    return ui::button(ui::container(ui::svg(std::move(logo)).width(19).height(19).tint(theme::TEXT)).center())
        .width(38)
        .height(38)
        .padding(0)
        .style(theme::shell_control_style)
        .on_press(to_ui(std::move(press)));
}

ui::Element brand_block(const ui::ImageHandle& logo) {
    auto word_mark = ui::row({ui::text("Quill").font(kSemibold).size(22).color(theme::TEXT),
                              ui::text("Marsh").font(kSemibold).size(22).color(theme::CYAN)});
    auto names = ui::column({std::move(word_mark), ui::text("ПОСТРОЙ СВОЙ МИР").size(9.5f).color(theme::TEXT_ON_GLASS)}).spacing(5);
    auto tile = ui::container(ui::image(logo).width(40).height(40)).padding(6).style(theme::auth_logo_style);
    // The whole block, tile and names together, acts as a handle for dragging the window, in
    // addition to the strip in the top bar.
    return ui::mouse_area(ui::row({std::move(tile), std::move(names)}).spacing(12).align_y(ui::Align::Center))
        .on_press(to_ui(msg::DragWindow{}));
}

// Shows the server name, the elapsed time and a stop button. The time has a fixed width of 72 and
// does not wrap, so its changing digits do not shift the button or the rest of the top bar.
ui::Element running_game_block(const RunningGame& game) {
    auto label = ui::row({ui::text(fmt::format("{} ·", game.server_name)).size(12).color(theme::TEXT),
                          ui::text(format_elapsed(game.elapsed_secs))
                              .size(12)
                              .color(theme::TEXT)
                              .width(72)
                              .align_x(ui::Align::Center)
                              .wrapping(ui::Wrapping::None)})
                     .spacing(4)
                     .align_y(ui::Align::Center);
    auto stop = ui::button(ui::text("Остановить").size(11))
                    .padding({4, 8})
                    .style(theme::danger_button_style)
                    .on_press(to_ui(msg::StopGame{}));
    return ui::container(ui::row({ui::text("●").size(9).color(theme::SUCCESS), std::move(label), std::move(stop)})
                             .spacing(8)
                             .align_y(ui::Align::Center))
        .padding({4, 8})
        .style(theme::home_card_style);
}

ui::Element avatar_frame(const std::optional<ui::ImageHandle>& avatar, std::string_view name) {
    ui::Element inner;
    // Both tests are needed: the optional may be absent, or present with a handle that tests
    // false. Either way the initial is drawn instead, in the same 24 by 24 box, so the frame does
    // not change size when a picture arrives.
    if (avatar && *avatar)
        inner = ui::image(*avatar).width(24).height(24).radius(7);
    else
        inner = ui::container(ui::text(welcome_initial(name)).size(14).color(theme::CYAN))
                    .width(24)
                    .height(24)
                    .align_x(ui::Align::Center)
                    .align_y(ui::Align::Center);
    return ui::container(std::move(inner)).padding(1).style(theme::brand_logo_style);
}

// Joins two buttons into one pill: the identity opens the profile page, the icon signs out. Both
// are 34 high and take the left and right segment styles, so they read as one control split by the
// divider.
ui::Element account_segment(const std::optional<ui::ImageHandle>& avatar, const api::Profile& profile) {
    auto identity = ui::row({avatar_frame(avatar, profile.name), ui::text("●").size(8).color(theme::SUCCESS),
                             ui::text(profile.name).size(14)})
                        .spacing(6)
                        .align_y(ui::Align::Center);
    auto profile_button = ui::button(ui::container(std::move(identity)).height(ui::Fill).align_y(ui::Align::Center))
                              .height(34)
                              .padding({3, 8})
                              .style(theme::titlebar_segment_style(theme::TitlebarSegment::Left))
                              .on_press(to_ui(msg::OpenProfilePage{}));
    auto sign_out = ui::button(ui::container(icons::view(icons::Icon::LogOut, 16, theme::TEXT)).center())
                        .width(34)
                        .height(34)
                        .padding(0)
                        .style(theme::titlebar_segment_style(theme::TitlebarSegment::Right))
                        .on_press(to_ui(msg::Logout{}));
    // The sign-out button has only an icon, so the tooltip is what names it.
    auto tip = ui::tooltip(std::move(sign_out), ui::text("Выйти из аккаунта").size(12), ui::TooltipPosition::Bottom)
                   .padding(6)
                   .style(theme::card_style);
    auto divider = ui::container(ui::space(1, 18)).style(theme::pill_divider_style);
    return ui::container(ui::row({std::move(profile_button), std::move(divider), std::move(tip)}).align_y(ui::Align::Center))
        .padding(1)
        .style(theme::window_controls_pill_style);
}

}  // namespace

// Must match where `view_authenticated` puts the sidebar: inset by the margin from the left and by
// the panel top from above.
ui::Rect shell_sidebar_rect(ui::Size window) { return {kMargin, kPanelTop, kSidebarWidth, content_height(window)}; }

ui::Rect shell_content_rect(ui::Size window) {
    // Takes off the sidebar, both outer margins and the gap. For a window 1280 wide this is 1280 -
    // 246 - 64 - 16 = 954; with the left edge at 294 the panel ends at 1248, one margin short of
    // the window's edge.
    const float width = std::max(window.width - kSidebarWidth - 2 * kMargin - kPanelGap, 1.0f);
    return {kMargin + kSidebarWidth + kPanelGap, kPanelTop, width, content_height(window)};
}

std::string format_elapsed(std::uint64_t seconds) {
    // Minutes and seconds wrap at 60 but hours do not: 3725 seconds give "01:02:05", and 360000
    // give "100:00:00", since the two digits are a minimum width and not a limit.
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// `at` is in window coordinates and has to be the rectangle the layout really gives the panel. It
// sets the size here but not the position, so a mismatch would show frost from another part of the
// background.
ui::Element Launcher::view_glass_panel(ui::Element content, ui::Size window, ui::Rect at) {
    // The crop depends on the window size as well as on the panel, because the background is
    // scaled to cover the window and the same panel lies over different pixels as the window
    // changes.
    const assets::PixelRect crop =
        assets::frosted_background_crop(window.width, window.height, at.x, at.y, at.width, at.height);
    ui::Element frost;
    // With no pixels to show, a blank of the same size takes the picture's place, and the panel
    // keeps its dimensions and its glass.
    if (crop.empty())
        frost = ui::space(at.width, at.height);
    else
        frost = ui::image(assets::frosted_background())
                    .crop({float(crop.x), float(crop.y), float(crop.width), float(crop.height)})
                    .width(at.width)
                    .height(at.height)
                    .fit(ui::ContentFit::Fill)
                    .radius(16);
    ui::Element glass = ui::container(std::move(content)).width(at.width).height(at.height).style(theme::shell_glass_style);
    // Later layers are drawn over earlier ones, so the frost has to come first and the glass with
    // the content second.
    return ui::stack({std::move(frost), std::move(glass)}).width(at.width).height(at.height);
}

ui::Element Launcher::view_sidebar(ui::Size window) const {
    const Tab tab = current_tab;
    // The server and news entries stay highlighted on their detail pages too, so the sidebar still
    // shows which section the user is in.
    auto items = ui::column({
                                nav_item(icons::Icon::Home, "Главная", tab == Tab::Dashboard, msg::TabSelected{Tab::Dashboard}),
                                nav_item(icons::Icon::Database, "Сервера", tab == Tab::Servers || tab == Tab::ServerDetail,
                                         msg::TabSelected{Tab::Servers}),
                                // The news page loads its page when opened, so this is not a plain tab change.
                                nav_item(icons::Icon::Newspaper, "Новости", tab == Tab::News || tab == Tab::NewsArticle,
                                         msg::OpenNews{}),
                                nav_item(icons::Icon::Gear, "Настройки", tab == Tab::Settings, msg::TabSelected{Tab::Settings}),
                            })
                     .spacing(6);
    auto community = ui::column({ui::container(ui::row({community_button(assets::discord_icon(), msg::OpenDiscordPage{}),
                                                        community_button(assets::vk_icon(), msg::OpenVkPage{}),
                                                        community_button(assets::telegram_icon(), msg::OpenTelegramPage{})})
                                                   .spacing(10))
                                     .center_x()})
                         .spacing(5);
    // The filling space between the entries and the community buttons takes the spare height and
    // holds the buttons at the bottom of the panel.
    auto column = ui::column({brand_block(logos.medium), ui::vertical_space(28), std::move(items), ui::vertical_space(ui::Fill),
                              std::move(community)});
    // The frame fills the panel, which gives the column a definite height for its filling space to
    // share out.
    auto framed = ui::container(std::move(column)).width(ui::Fill).height(ui::Fill).padding({30, 18, 28, 18});
    return view_glass_panel(std::move(framed), window, shell_sidebar_rect(window));
}

ui::Element Launcher::view_topbar(const api::Profile& profile) const {
    // With no game running an element of zero width stands in, so the row below is built the same
    // way in both cases.
    ui::Element game = running_game ? running_game_block(*running_game) : ui::Element(ui::space(0, ui::Shrink));
    // The empty drag strip fills the width the other items leave, which also pushes them to the
    // right edge.
    return ui::row({ui::mouse_area(ui::space(ui::Fill, 36)).on_press(to_ui(msg::DragWindow{})), std::move(game),
                    account_segment(avatar, profile), view_window_controls()})
        .spacing(16)
        .align_y(ui::Align::Center);
}

// Builds the window from three layers. The content rectangle is computed once and used for the
// dashboard's size or for the glass panel, so either kind of page fills the same area.
ui::Element Launcher::view_authenticated(ui::Size size, const api::Profile& profile) const {
    const ui::Rect content_rect = shell_content_rect(size);
    ui::Element page;
    switch (current_tab) {
        case Tab::Auth: page = view_auth_screen(); break;
        // Leaves `page` empty on purpose: the dashboard is built below from the content size and
        // the window size, and `page` is not used for it.
        case Tab::Dashboard: break;
        case Tab::Servers: page = view_servers_list(); break;
        case Tab::ServerDetail: page = view_server_detail(); break;
        case Tab::News: page = view_news_page(); break;
        case Tab::NewsArticle: page = view_news_article(); break;
        case Tab::Settings: page = view_settings(); break;
    }
    // The home page draws its own three panels; every other page sits in the content panel, in a frame that
    // keeps the page's own filling or shrinking.
    ui::Element content = current_tab == Tab::Dashboard
                              ? view_dashboard_sized(content_rect.size(), size)
                              : view_glass_panel(ui::container(std::move(page)).padding(kPagePadding), size, content_rect);

    ui::Element background = ui::image(assets::background()).width(ui::Fill).height(ui::Fill).fit(ui::ContentFit::Cover);
    // Top padding 84 and 32 on the other sides, with a gap of 16 between the panels, reproduce the
    // positions that `shell_sidebar_rect` and `shell_content_rect` return.
    ui::Element main = ui::container(ui::row({view_sidebar(size), std::move(content)}).spacing(kPanelGap))
                           .padding({kPanelTop, kMargin, kMargin, kMargin});
    // Starts 28 from the top and shares the side margins with the panels, so its right end lines
    // up with the content panel's right edge.
    ui::Element top_bar = ui::container(view_topbar(profile)).width(ui::Fill).padding({28, kMargin, 0, kMargin});
    // The order matters: the background lies at the bottom, and the top bar comes last so that its
    // controls and drag strip are above the main layer, which also spans the band at the top.
    return ui::stack({std::move(background), std::move(main), std::move(top_bar)}).width(ui::Fill).height(ui::Fill);
}

}  // namespace qm::app
