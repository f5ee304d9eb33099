// The home page: three glass panels one under the other that fill the content area exactly — the welcome banner,
// the recently played servers as cards, and the latest news.
#include <cmath>

#include "app/core/launcher.hpp"
#include "assets/pictures.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

// Lays out the home page as three stacked panels whose heights and gaps add up to the content
// height. dashboard_sizes does the arithmetic, and view_dashboard_sized uses its result twice: to
// size the contents and to compute each panel's rectangle in the window for view_glass_panel.
// Recent servers are matched to the catalogue by slug, and an empty result gives way to an
// invitation to choose a server. News is drawn either as the section or as feedback about loading
// or an error.
constexpr float kPanelGap = 12;
constexpr ui::Font kSemibold{ui::UI_FAMILY, ui::Weight::Semibold};
constexpr ui::Font kBold{ui::UI_FAMILY, ui::Weight::Bold};
constexpr ui::Font kMedium{ui::UI_FAMILY, ui::Weight::Medium};

// A panel's header: the title at the left, the link at the right.
ui::Element panel_header(ui::Element title, ui::Element link) {
    // The flexible space between the two takes the spare width and so pushes the link to the right
    // edge.
    return ui::row({std::move(title), ui::horizontal_space(), std::move(link)}).width(ui::Fill).align_y(ui::Align::Center);
}

}  // namespace

// Two heights are rounded shares and the news panel takes the remainder, so rounding never leaves
// a gap at the bottom. For content of 1000 by 600: welcome 123, recent 243, news 600 - 243 - 123 -
// 24 = 210, and each card is (1000 - 68) / 4 = 233 wide.
DashboardSizes dashboard_sizes(ui::Size content) {
    DashboardSizes s;
    s.welcome_height = std::round(0.205f * content.height);
    s.recent_height = std::round(0.405f * content.height);
    s.news_height = content.height - s.recent_height - s.welcome_height - 2 * kPanelGap;
    // Four cards and three gaps fill the row inside its 16-pixel side paddings.
    s.card_width = (content.width - 32 - 36) / 4;
    // Of the 58 taken off, 32 are the recent panel's two 12-pixel paddings and the 8-pixel spacing
    // under its header, which leaves 26 for the header itself. A panel 243 high gives cards of 185
    // with art of 74. Changing those paddings means changing this number.
    s.card_height = s.recent_height - 58;
    s.card_art_height = std::round(0.4f * (s.recent_height - 58));
    return s;
}

// The content size drives the layout, while the window size is needed only to find where the
// panels stand in the window.
ui::Element Launcher::view_dashboard_sized(ui::Size content, ui::Size window) const {
    const DashboardSizes sizes = dashboard_sizes(content);
    const float x = shell_content_rect(window).x, top = shell_content_rect(window).y;
    const float cw = content.width;
    // These rectangles repeat by hand what the column at the end lays out. Order, heights and gap
    // must stay the same in both places, or the glass is drawn for a position the panel does not
    // have.
    const ui::Rect welcome_rect{x, top, cw, sizes.welcome_height};
    const ui::Rect recent_rect{x, welcome_rect.bottom() + kPanelGap, cw, sizes.recent_height};
    const ui::Rect news_rect{x, recent_rect.bottom() + kPanelGap, cw, sizes.news_height};

    // ---- welcome banner: glass, art, greeting, then the border drawn again over the art ----
    auto art = ui::container(ui::image(assets::welcome_art())
                                 .width(0.55f * cw)
                                 .height(sizes.welcome_height - 2)
                                 .fit(ui::ContentFit::Fill)
                                 .radius(ui::Radius(0, 15, 15, 0)))
                   .width(ui::Fill)
                   .padding(1)
                   .align_x(ui::Align::End);
    // Three spans are needed because the colour changes in the middle of a word.
    auto greeting = ui::rich_text({ui::span("Добро пожаловать в Quill").with_color(theme::TEXT),
                                   ui::span("Marsh").with_color(theme::CYAN), ui::span("!").with_color(theme::TEXT)})
                        .font(kSemibold)
                        .size(27);
    // The text box is wider than the part left free by the art: at a width of 1000 it reaches 805,
    // while the art begins near 449. It therefore has to come after the art in the stack.
    auto words = ui::container(ui::column({std::move(greeting),
                                           ui::text("Выбирай сервер, играй и создавай свою историю вместе с нами.")
                                               .size(14)
                                               .color(theme::TEXT_ON_GLASS)})
                                   .spacing(10))
                     .width(cw - 195)
                     .height(ui::Fill)
                     .padding({0, 26})
                     .align_y(ui::Align::Center);
    auto border = ui::container(ui::space(ui::Fill, ui::Fill)).width(ui::Fill).height(ui::Fill).style(theme::dashboard_banner_border_style);
    // The glass panel gets an empty space as its content, since the banner's own layers lie over
    // it in the stack.
    ui::Element welcome = ui::stack({view_glass_panel(ui::space(), window, welcome_rect), std::move(art), std::move(words),
                                     std::move(border)})
                              .width(cw)
                              .height(sizes.welcome_height);

    // ---- recently played servers ----
    std::vector<std::string_view> slugs;
    // The slugs are borrowed from servers, not copied, and keep its order. That order is what lets
    // an index into this list serve as an index into servers below.
    slugs.reserve(servers.size());
    for (const ServerDisplay& server : servers) slugs.emplace_back(server.slug);
    const std::vector<std::size_t> recent = recent_servers.catalog_indices(slugs);
    ui::Element recent_body;
    if (!recent.empty()) {
        std::vector<ui::Element> cards;
        // Each returned index gets a card, and the card width leaves room for four, so the number
        // of cards rests on catalog_indices.
        for (std::size_t i : recent)
            cards.push_back(view_server_card(i, servers[i], sizes.card_width, sizes.card_height, sizes.card_art_height));
        recent_body = ui::row(std::move(cards)).spacing(12).height(ui::Fill);
    } else {
        // The auth style takes only the button status, so the lambda drops the theme argument that
        // the button passes.
        auto choose = ui::button(ui::text("Выбрать сервер").font(kMedium).size(14))
                          .padding({10, 24})
                          .style([](const ui::Theme&, ui::ButtonStatus status) { return theme::auth_primary_button_style(status); })
                          .on_press(to_ui(msg::TabSelected{Tab::Servers}));
        // There are two ways to get here: the catalogue is empty, or it has servers but none of
        // them was matched as recent. Only the heading tells them apart.
        recent_body = ui::container(ui::column({ui::text(servers.empty() ? "Серверы пока недоступны" : "Приключение начинается здесь")
                                                    .size(16)
                                                    .color(theme::TEXT),
                                                ui::text("Выберите сервер и отправляйтесь в новый мир.").size(13).color(theme::TEXT_ON_GLASS),
                                                ui::vertical_space(4), std::move(choose)})
                                        .spacing(8)
                                        .align_x(ui::Align::Center))
                          .center();
    }
    auto all_servers = ui::button(ui::text("Все серверы →").size(12))
                           .style(theme::auth_link_style)
                           .on_press(to_ui(msg::TabSelected{Tab::Servers}));
    auto recent_column =
        ui::column({panel_header(ui::text("Последние серверы").font(kSemibold).size(19).color(theme::TEXT), std::move(all_servers)),
                    std::move(recent_body)})
            .spacing(8);
    // The side padding of 16 is the one that dashboard_sizes subtracts twice when it works out the
    // card width.
    ui::Element recent_panel = view_glass_panel(ui::container(std::move(recent_column)).padding({12, 16}), window, recent_rect);

    // ---- latest news: a later failed refresh shows its error rather than the stale cards ----
    ui::Element news_body = !news.empty() && !news_error ? view_news_section()
                                                         : view_news_feedback(news_loading, news_error, msg::RefreshNews{});
    auto all_news = ui::button(ui::text("Все новости →").size(13).color(theme::ACCENT))
                        .padding({2, 4})
                        .style(theme::titlebar_button_style)
                        .on_press(to_ui(msg::OpenNews{}));
    auto news_column =
        ui::column({panel_header(ui::text("Последние новости").font(kBold).size(17).color(theme::TEXT), std::move(all_news)),
                    std::move(news_body)})
            .spacing(8);
    ui::Element news_panel = view_glass_panel(ui::container(std::move(news_column)).padding({12, 16}), window, news_rect);

    // The spacing must be the same kPanelGap that the heights were computed with; otherwise the
    // three panels no longer fill the content height exactly.
    return ui::column({std::move(welcome), std::move(recent_panel), std::move(news_panel)})
        .spacing(kPanelGap)
        .width(cw)
        .height(content.height);
}

}  // namespace qm::app
