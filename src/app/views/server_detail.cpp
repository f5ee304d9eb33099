// The server detail page: the hero card of the selected catalogue row, then the two sub-tabs, "О сервере"
// (description and build parameters) and "Моды" (optional mods with their switches, required mods with a
// search and an order).
#include <algorithm>
#include <fmt/format.h>

#include "app/core/launcher.hpp"
#include "app/core/mod_order.hpp"
#include "app/views/servers.hpp"
#include "common/text.hpp"
#include "icons/icons.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

// Builds the page for one server from the application state, which it only reads. The selected row
// is looked up once and handed to the hero card and the description tab. That tab shows what the
// row holds and adds lines once the separately loaded detail is there, while the mods tab needs
// the detail to list anything. Controls change nothing themselves: a press or an edit leaves as a
// message. The height of a required-mod row, the gap of the list and kept_list_height belong
// together and have to change together.
constexpr float kRequiredRowHeight = 32;

ui::Element back_button() {
    return ui::button(ui::text("← Назад к серверам").size(14).color(theme::ACCENT))
        .style(theme::secondary_button_style)
        .padding({6, 12})
        .on_press(to_ui(msg::TabSelected{Tab::Servers}));
}

// Stands in for the whole page when no row is selected. It brings its own back button, because the
// one at the top of the usual page is not built in that case.
ui::Element no_server() {
    return ui::container(ui::column({ui::text("Сервер не выбран").size(16).color(theme::TEXT), back_button()})
                             .spacing(12)
                             .align_x(ui::Align::Center))
        .padding(30)
        .center_x()
        .style(theme::card_style);
}

std::string status_badge_text(const ServerDisplay& server) {
    // Dot and words follow the same server_status, so they cannot disagree: 12 players of 100 give
    // "●  12 / 100", a server under maintenance gives "○  Техработы".
    const bool online = server_status(server) == ServerStatus::Online;
    return fmt::format("{}  {}", online ? "●" : "○", status_words(server));
}

// Turns the play state into the large button. The Play message carries no index, unlike PlayServer
// on the catalogue rows, because this page shows the selected row.
ui::Element hero_play_button(PlayState state) {
    auto content = [](std::vector<ui::Element> parts) {
        return ui::row(std::move(parts)).spacing(8).align_y(ui::Align::Center);
    };
    switch (state) {
        case PlayState::Play:
            return ui::button(content({icons::view(icons::Icon::Play, 16, theme::TEXT_ON_ACCENT),
                                       ui::text("Играть").size(16).color(theme::TEXT_ON_ACCENT)}))
                .style(theme::hero_play_button_style)
                .padding({12, 22})
                .on_press(to_ui(msg::Play{}));
        case PlayState::Stop:
            return ui::button(content({ui::text("●").size(10), ui::text("В игре · Остановить").size(15)}))
                .style(theme::danger_button_style)
                .padding({12, 20})
                .on_press(to_ui(msg::StopGame{}));
        // Leaves the switch for the button below. With each state named and no default, a compiler
        // that warns about unhandled enumerators points here when a state is added.
        case PlayState::OtherRunning: break;
    }
    // Built without a message: another server's game runs, and the button shows its disabled look.
    return ui::button(content({icons::view(icons::Icon::Play, 16, theme::TEXT_MUTED),
                               ui::text("Игра запущена").size(15).color(theme::TEXT_MUTED)}))
        .style(theme::secondary_button_style)
        .padding({12, 20});
}

ui::Element hero_card(const Launcher& s, const ServerDisplay& server) {
    // The empty container has the size of the picture and lies over it, so its style draws the
    // frame on top of the image. A new size has to go into both.
    auto artwork = ui::stack({ui::image(server_picture(s, server)).width(144).height(96).radius(10).fit(ui::ContentFit::Cover),
                              ui::container(ui::Element{}).width(144).height(96).style(theme::server_artwork_frame_style)});
    auto title = ui::row({ui::text(server.name).size(23).color(theme::TEXT),
                          Launcher::mod_badge(server.minecraft_version, theme::CYAN),
                          Launcher::mod_badge(status_badge_text(server), theme::BADGE_NEUTRAL)})
                     .spacing(10)
                     .align_y(ui::Align::Center);
    auto tags = ui::row().spacing(6);
    for (const std::string& tag : server.tags) tags.push(Launcher::mod_badge(tag, theme::BADGE_NEUTRAL));
    // The info column fills the room that is left, which pushes the play button to the right edge
    // of the card.
    auto info = ui::column({std::move(title), std::move(tags), ui::text(server.summary).size(13).color(theme::TEXT_SECONDARY)})
                    .spacing(6)
                    .width(ui::Fill);
    return ui::container(ui::row({std::move(artwork), std::move(info), hero_play_button(play_state(s, server))})
                             .spacing(16)
                             .align_y(ui::Align::Center))
        .width(ui::Fill)
        .padding(12)
        .style(theme::card_style);
}

// active says whether this tab is the open one, mods says which tab a press opens. Both are plain
// flags side by side, so swapping them would still compile.
ui::Element sub_tab(std::string_view label, bool active, bool mods) {
    return ui::button(ui::text(label).size(15).color(active ? theme::ACCENT : theme::TEXT_SECONDARY))
        .style(theme::nav_button_style(active))
        .padding({8, 18})
        .on_press(to_ui(msg::ServerDetailTabSelected{mods}));
}

// A vertical scroll area of the page's tabs, its bar beside the content with a gap of 12.
ui::Element tab_scroll(ui::Element content) {
    return ui::scrollable(std::move(content)).width(ui::Fill).height(ui::Fill).scrollbar(10, 10).scrollbar_beside(12);
}

// ---- "О сервере" ----

ui::Element parameter_line(std::string_view label, std::string value, ui::Color value_color = theme::TEXT) {
    // The filling space between label and value pushes the value to the right edge, whatever the
    // length of the label.
    return ui::row({ui::text(label).size(14).color(theme::TEXT_SECONDARY), ui::horizontal_space(),
                    ui::text(value).size(14).color(value_color)})
        .spacing(8)
        .width(ui::Fill);
}

ui::Element heading(icons::Icon icon, std::string_view title) {
    return ui::row({icons::view(icon, 22, theme::TEXT), ui::text(title).size(18).color(theme::TEXT)})
        .spacing(12)
        .align_y(ui::Align::Center);
}

ui::Element about_tab(const Launcher& s, const ServerDisplay& server) {
    // A row without a description shows its short summary in the same place.
    const std::string& description = server.description.empty() ? server.summary : server.description;
    // The description scrolls in an area of its own, inside the scroll area that holds the whole
    // tab.
    auto text_area = ui::scrollable(ui::container(ui::text(description).size(15).color(theme::TEXT_SECONDARY))
                                        .width(ui::Fill)
                                        .padding({0, 8, 0, 0}))
                         .width(ui::Fill)
                         .height(ui::Fill)
                         .scrollbar(10, 10);
    auto description_column = ui::column({heading(icons::Icon::FileText, "Описание сервера"), std::move(text_area)})
                                  .spacing(20)
                                  .width(ui::Fill)
                                  .height(ui::Fill);

    // These lines come from the catalogue row, so they do not have to wait for the detail.
    auto parameters = ui::column({heading(icons::Icon::Gear, "Параметры сборки"), ui::vertical_space(8),
                                  parameter_line("Версия игры:", server.minecraft_version),
                                  parameter_line("Минимальная RAM:", fmt::format("{} ГБ", server.minimum_ram_gb))})
                          .spacing(9)
                          .width(ui::Fill);
    // An absent optional value gets no line at all, rather than a dash or a zero.
    if (server.recommended_ram_gb)
        parameters.push(parameter_line("Рекомендуемая RAM:", fmt::format("{} ГБ", *server.recommended_ram_gb), theme::ACCENT));
    // While the detail is missing the card simply ends with the lines above. This tab gives no
    // notice of it; the mods tab tells loading from failure.
    if (const auto& detail = s.server_detail) {
        parameters.push(parameter_line("Режим сервера:", detail->server_mode));
        parameters.push(parameter_line("Сложность:", detail->difficulty));
        if (detail->last_wipe_date) parameters.push(parameter_line("Последний вайп:", *detail->last_wipe_date));
        if (detail->map_size_blocks) parameters.push(parameter_line("Граница мира:", world_border_text(*detail->map_size_blocks)));
    }
    // The fixed height keeps the card the same size with and without the detail lines.
    auto card = ui::container(std::move(parameters))
                    .width(ui::Length::fill_portion(1))
                    .height(290)
                    .padding(18)
                    .style(theme::server_info_card_style);

    return tab_scroll(ui::container(ui::row({std::move(description_column), std::move(card)}).spacing(12).width(ui::Fill))
                          .width(ui::Fill)
                          .padding(12));
}

// ---- "Моды" ----

ui::Element note(std::string_view text, std::optional<ui::Color> color) {
    // Without a colour the text stays as ui::text made it. The loading note uses that, while the
    // failure note passes the secondary colour.
    auto line = ui::text(text).size(14);
    if (color) line.color(*color);
    return ui::container(std::move(line)).width(ui::Fill).padding(24);
}

// Cards two to a row; a last odd card keeps half the width beside a filling space.
template <class Card>
void push_pairs(ui::Flex& list, std::size_t count, Card card, std::optional<float> row_height) {
    // Takes the cards two at a time: a count of 5 gives the rows 0 and 1, 2 and 3, then 4 with the
    // space. card is called only with indexes below count, and a count of 0 adds no row.
    for (std::size_t i = 0; i < count; i += 2) {
        auto pair = ui::row({card(i), i + 1 < count ? card(i + 1) : ui::Element(ui::horizontal_space())})
                        .spacing(10)
                        .width(ui::Fill);
        // A given height makes the rows equally tall, which kept_list_height counts on for the
        // required mods. Without one, as for the optional mods, a row takes its height from its
        // cards.
        if (row_height) {
            list.push(ui::container(std::move(pair)).width(ui::Fill).height(*row_height).align_y(ui::Align::Center));
        } else {
            list.push(std::move(pair));
        }
    }
}

// The labels are added in the order of kModSorts, so the position picked in the list is also the
// position in that table. Sorting or filtering the labels alone would send the wrong order.
ui::Element sort_pick_list(ModSort current) {
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < kModSorts.size(); ++i) {
        labels.emplace_back(to_string(kModSorts[i]));
        if (kModSorts[i] == current) selected = i;
    }
    return ui::pick_list(std::move(labels), selected)
        .text_size(12)
        .padding({8, 10})
        .width(ui::Length::fill_portion(1))
        .style(theme::mod_sort_style)
        .menu_style(theme::mod_sort_menu_style)
        .on_select([](std::size_t i) { return to_ui(msg::ModSortSelected{kModSorts.at(i)}); });
}

// The optional section and its divider appear only when there is something in them. The required
// section always keeps its heading and search field, since a search without hits must not take
// away the field needed to change it.
ui::Element mod_lists(const Launcher& s, const api::CatalogServerDetail& detail) {
    const ModSections sections = order_server_mods(detail.mods, s.mod_search, s.mod_sort);
    // Counted over the full list and not over sections.main, so the badge keeps the real total
    // during a search and kept_list_height gets the unfiltered count.
    const std::size_t required_total =
        std::size_t(std::count_if(detail.mods.begin(), detail.mods.end(), [](const auto& m) { return !m.optional; }));
    // A query of blanks alone counts as no search. This decides the wording of the empty note and
    // whether blank space is added at the end.
    const bool searching = !text::trim(s.mod_search).empty();

    // This gap of 10 is part of the height that kept_list_height works out.
    auto list = ui::column().spacing(10).width(ui::Fill);
    if (!sections.optional.empty()) {
        auto section = ui::column({ui::row({ui::text("Опциональные модификации").size(16).color(theme::TEXT),
                                            Launcher::mod_badge(std::to_string(sections.optional.size()), theme::CYAN)})
                                       .spacing(10)
                                       .align_y(ui::Align::Center)})
                           .spacing(10)
                           .width(ui::Fill);
        // The lambda refers to the local sections, which works because push_pairs calls it before
        // returning and does not keep it.
        push_pairs(section, sections.optional.size(),
                   [&](std::size_t i) { return s.view_optional_mod_card(sections.optional[i].get()); }, std::nullopt);
        list.push(std::move(section));
        list.push(ui::container(ui::space(ui::Fill, 1)).width(ui::Fill).height(1).style(theme::mod_list_divider_style));
    }
    list.push(ui::row({ui::text("Основные модификации").size(16).color(theme::TEXT),
                       Launcher::mod_badge(std::to_string(required_total), theme::CYAN)})
                  .spacing(10)
                  .align_y(ui::Align::Center));
    // The field shows the text held in the state, and each edit goes out as a message. Field and
    // order list share the width 3 to 1: of 400 to share they get 300 and 100.
    list.push(ui::row({ui::text_input("Поиск модов…", s.mod_search)
                           .id("mod-search")
                           .size(13)
                           .padding({8, 10})
                           .width(ui::Length::fill_portion(3))
                           .style(theme::input_style)
                           .on_input([](std::string text) { return to_ui(msg::ModSearchChanged{std::move(text)}); }),
                       sort_pick_list(s.mod_sort)})
                  .spacing(10)
                  .align_y(ui::Align::Center)
                  .width(ui::Fill));

    // The note is as tall as one row of cards, because kept_list_height counts an empty result as
    // one row.
    if (sections.main.empty()) {
        list.push(ui::container(ui::text(searching ? "По запросу ничего не найдено" : "Основные моды пока не указаны")
                                    .size(13)
                                    .color(theme::TEXT_SECONDARY))
                      .width(ui::Fill)
                      .height(kRequiredRowHeight)
                      .align_y(ui::Align::Center));
    } else {
        push_pairs(list, sections.main.size(),
                   [&](std::size_t i) { return Launcher::view_required_mod_card(sections.main[i].get(), detail.minecraft_version); },
                   kRequiredRowHeight);
    }
    // Keeps the list from shrinking under the user while typing. With 7 required mods and 3 hits,
    // four rows become two and the spacer is 74: 32 + 10 + 32 + 10 + 74 is 158, the height of the
    // four rows with their gaps.
    if (searching)
        if (const float keep = kept_list_height(required_total, sections.main.size()); keep > 0) list.push(ui::vertical_space(keep));

    return tab_scroll(ui::container(std::move(list)).width(ui::Fill).padding(12));
}

ui::Element mods_tab(const Launcher& s) {
    // Loading is tested first, so a detail left from before is not shown while another is on its
    // way, and a missing detail counts as a failure only when nothing is loading.
    if (s.server_detail_loading) return note("Загрузка списка модов…", std::nullopt);
    if (!s.server_detail) return note("Не удалось загрузить данные о сборке сервера", theme::TEXT_SECONDARY);
    return mod_lists(s, *s.server_detail);
}

}  // namespace

ui::Element Launcher::view_server_detail() const {
    // The pointer leads into the catalogue and is used only while this page is being built.
    const ServerDisplay* server = selected_row(*this);
    if (!server) return no_server();

    // One flag drives both buttons, so exactly one of them looks active, and the same flag picks
    // the single tab that is built below.
    auto tabs = ui::row({sub_tab("О сервере", !server_detail_mods_tab, false), sub_tab("Моды", server_detail_mods_tab, true)})
                    .spacing(8);
    auto content = ui::container(server_detail_mods_tab ? mods_tab(*this) : about_tab(*this, *server))
                       .width(ui::Fill)
                       .height(ui::Fill)
                       .padding(1)
                       .clip()
                       .style(theme::home_card_style);
    return ui::column({back_button(), hero_card(*this, *server), std::move(tabs), std::move(content)})
        .spacing(10)
        .width(ui::Fill)
        .height(ui::Fill);
}

}  // namespace qm::app
