// The server catalogue (one row per server with its artwork, mark, status, summary and buttons), the
// dashboard's server card, and the rules both share with the detail page.
#include "app/views/servers.hpp"

#include <array>
#include <fmt/format.h>

#include "app/core/launcher.hpp"
#include "assets/pictures.hpp"
#include "common/text.hpp"
#include "icons/icons.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

// Draws servers in two shapes, the rows of the catalogue page and the card of the dashboard, and
// holds rules that the detail page uses too. Both shapes go through status_line and play_button
// with a look of their own, so the state of a server is decided in one place, by server_status and
// play_state. The rules read the state without changing it, and presses leave as messages, with
// the row's index where one is needed. A catalogue row sits in a lazy element with a key, so a new
// value shown there has to enter that key as well.
constexpr ui::Font kBold{ui::UI_FAMILY, ui::Weight::Bold};
constexpr ui::Font kMedium{ui::UI_FAMILY, ui::Weight::Medium};

// One mark and the words that lead to it. Keywords have to be in lower case, since category_mark
// looks for them in a lower-cased name; one with a capital letter would never match.
struct Mark {
    std::array<std::string_view, 3> keywords;  // empty entries are unused
    std::string_view mark;
};
// In the order they are tried: "SkyTech" is a technical server, not a sky one.
constexpr std::array<Mark, 5> kMarks{{
    {{"tech", "nova"}, "⚙"},
    {{"surv", "выживан"}, "⚔"},
    {{"arcan", "magic", "маги"}, "🔥"},
    {{"sky", "block"}, "🧊"},
    {{"test"}, "🧪"},
}};
constexpr std::string_view kNoMark = "🎮";

ui::Element message_button(ui::Element content, ui::ButtonStyleFn style, ui::Padding padding, Message press) {
    return ui::button(std::move(content)).style(std::move(style)).padding(padding).on_press(to_ui(std::move(press)));
}

// ---- the status line and the play button, in a catalogue row's look or a dashboard card's ----

// A status line: the player figures of an online server (in a row followed by the online mark), else the
// status words with a hollow dot.
struct StatusLook {
    float spacing;
    float size;         // of the words
    ui::Color icon;     // of the players icon
    bool online_mark;   // "● Онлайн" after the figures
};
constexpr StatusLook kRowStatus{5, 12, theme::TEXT_SECONDARY, true};
constexpr StatusLook kCardStatus{4, 11, theme::TEXT, false};

ui::Element status_line(const ServerDisplay& server, const StatusLook& look) {
    auto line = ui::row().spacing(look.spacing).align_y(ui::Align::Center);
    if (server_status(server) != ServerStatus::Online) {
        return std::move(line)
            .push(ui::text("○").size(8).color(theme::TEXT_SECONDARY))
            .push(ui::text(status_words(server)).size(look.size).color(theme::TEXT_SECONDARY));
    }
    line.push(icons::view(icons::Icon::Users, 13, look.icon)).push(ui::text(status_words(server)).size(look.size).color(theme::TEXT));
    if (look.online_mark)
        line.push(ui::space(4, ui::Shrink))
            .push(ui::text("●").size(8).color(theme::SUCCESS))
            .push(ui::text("Онлайн").size(look.size).color(theme::SUCCESS));
    return line;
}

// The play area of a server: play it, stop its running game, or, while another server's game runs, only select
// it. A row's button takes its label's size with a padding per state; a card's fills the card's width.
struct PlayLook {
    float size;                     // of the play icon and of "Играть"
    float spacing;                  // between the play icon and its text
    std::string_view busy;          // the label while another server's game runs
    // A plain function pointer, so an entry can be a style function or a lambda without captures.
    ui::ButtonStyle (*play)(const ui::Theme&, ui::ButtonStatus);
    bool fills;                     // the width, 34 high, the label centred; else the paddings below
    std::array<ui::Padding, 3> padding;  // by PlayState
};
// The paddings stand in the order Play, Stop, OtherRunning, and play_button picks one by the
// numeric value of the state: a running game of this server takes {8, 16}. Reordering PlayState
// means reordering this list.
const PlayLook kRowPlay{13, 6, "Запущено", theme::hero_play_button_style, false, {{{8, 22}, {8, 16}, {8, 18}}}};
// The lambda drops the theme, which auth_primary_button_style does not take. The empty paddings
// are not read, because a filling button sets its padding to 0.
const PlayLook kCardPlay{14, 7, "Игра запущена",
                         [](const ui::Theme&, ui::ButtonStatus status) { return theme::auth_primary_button_style(status); },
                         true, {}};

// i and server have to describe the same row: the state is worked out from server, but the
// messages carry i.
ui::Element play_button(const Launcher& s, std::size_t i, const ServerDisplay& server, const PlayLook& look) {
    const PlayState state = play_state(s, server);
    auto button = [&](ui::Flex label, ui::ButtonStyleFn style, Message press) {
        auto content = ui::container(std::move(label).align_y(ui::Align::Center));
        // A filling button has a fixed height and no padding. The other has no set size and grows
        // with its label, so only that branch reads look.padding.
        auto b = look.fills ? ui::button(std::move(content).center()).width(ui::Fill).height(34).padding(0)
                            : ui::button(std::move(content).align_x(ui::Align::Center)).padding(look.padding[std::size_t(state)]);
        return ui::Element(std::move(b).style(std::move(style)).on_press(to_ui(std::move(press))));
    };
    auto with_icon = [&](ui::Color colour, std::string_view words, float size) {
        return ui::row({icons::view(icons::Icon::Play, look.size, colour), ui::text(words).size(size).color(colour)})
            .spacing(look.spacing);
    };
    switch (state) {
        case PlayState::Play: return button(with_icon(theme::TEXT_ON_ACCENT, "Играть", look.size), look.play, msg::PlayServer{i});
        // StopGame needs no index: there is one running game, and this case is reached only when
        // its name is that of this server.
        case PlayState::Stop:
            return button(ui::row({ui::text("●").size(9), ui::text("В игре · Остановить").size(13)}).spacing(6),
                          theme::danger_button_style, msg::StopGame{});
        case PlayState::OtherRunning: break;
    }
    // Looks muted but still answers, as a press selects the server. The detail page's button for
    // the same state carries no message.
    return button(with_icon(theme::TEXT_MUTED, look.busy, 13), theme::secondary_button_style, msg::ServerSelected{i});
}

// ---- one catalogue row ----

ui::Element catalogue_row(const Launcher& s, std::size_t i, const ServerDisplay& server) {
    auto version_badge = ui::container(ui::text(server.minecraft_version).size(11).font(kMedium).color(theme::TEXT))
                             .padding({2, 8})
                             .style(theme::server_version_badge_style);
    // The version badge lies over the picture in one stack, and the container clips both to the
    // size of the artwork.
    auto artwork = ui::container(ui::stack({ui::image(server_picture(s, server))
                                                .width(180)
                                                .height(100)
                                                .radius(8)
                                                .fit(ui::ContentFit::Cover),
                                            ui::container(std::move(version_badge)).padding(6)}))
                       .width(180)
                       .height(100)
                       .clip()
                       .style(theme::server_row_artwork_style);

    auto eyebrow = ui::container(ui::text(server.eyebrow).size(11).color(theme::TEXT_SECONDARY))
                       .padding({2, 8})
                       .style(theme::server_eyebrow_style);
    // The mark follows from the name alone, so the key of the lazy row needs no entry for it
    // beyond the name.
    auto title = ui::row({ui::text(category_mark(server.name)).size(18).color(theme::ACCENT),
                          ui::text(server.name).size(18).font(kBold).color(theme::TEXT), std::move(eyebrow)})
                     .spacing(8)
                     .align_y(ui::Align::Center);
    // The info column takes the room between the artwork and the buttons, so the buttons line up at the right.
    auto info = ui::column({std::move(title), status_line(server, kRowStatus),
                            ui::text(server.summary).size(12).color(theme::TEXT_SECONDARY)})
                    .spacing(6)
                    .width(ui::Fill);
    auto details = message_button(ui::container(ui::text("Подробнее").size(13).color(theme::TEXT)).align_x(ui::Align::Center),
                                  theme::secondary_button_style, {8, 18}, msg::OpenServerDetail{i});
    auto buttons = ui::row({play_button(s, i, server, kRowPlay), std::move(details)}).spacing(10);

    auto frame = ui::container(ui::row({std::move(artwork), std::move(info), std::move(buttons)})
                                   .spacing(18)
                                   .align_y(ui::Align::Center))
                     .width(ui::Fill)
                     .padding({12, 16})
                     .style(theme::server_row_style(s.selected_server == i));
    // The whole frame is a press area that selects the row; opening the detail page is left to its
    // own button and message.
    return ui::mouse_area(std::move(frame)).on_press(to_ui(msg::ServerSelected{i}));
}

// A row is built and laid out again only when something it shows changes: a long catalogue costs little for the
// rows that stay as they were. The key holds everything catalogue_row reads.
ui::Element lazy_catalogue_row(const Launcher& s, std::size_t i) {
    const ServerDisplay& server = s.servers[i];
    ui::LazyKey key;
    // A value that catalogue_row starts to show has to be added here, or the row goes on showing
    // the old one. The play state and the picture's id go in as results: when a downloaded picture
    // replaces the embedded one, the id differs and the row is rebuilt. A change of the
    // description or the tags leaves the key as it was, because the row shows neither.
    key.add(std::int64_t(i))
        .add(std::int64_t(s.selected_server == i))
        .add(std::int64_t(play_state(s, server)))
        .add(std::int64_t(server_picture(s, server).id()))
        .add(server.name)
        .add(server.eyebrow)
        .add(server.minecraft_version)
        .add(server.summary)
        .add(server.status)
        .add(std::int64_t(server.online))
        .add(std::int64_t(server.online_players))
        .add(std::int64_t(server.max_players));
    // The builder takes the index by value and looks the row up again when it runs, so it holds no
    // reference to a single row. It does refer to the Launcher, which has to outlive it.
    return ui::lazy(key.take(), [&s, i] { return catalogue_row(s, i, s.servers[i]); }).width(ui::Fill);
}

// Shown whenever the catalogue has no rows. It does not tell a catalogue that is still loading
// from one that is really empty.
ui::Element empty_catalogue() {
    return ui::container(ui::column({ui::text("Серверы скоро появятся").size(16).color(theme::TEXT),
                                     ui::text("Каталог игровых серверов загружается с сервера QuillMarsh.")
                                         .size(13)
                                         .color(theme::TEXT_SECONDARY)})
                             .spacing(6)
                             .align_x(ui::Align::Center))
        .padding(40)
        .center_x()
        .style(theme::glass_card_style);
}

}  // namespace

// ---- the shared rules ----

std::string_view category_mark(std::string_view name) {
    // Keywords match anywhere in the name, also inside a word. "Magic Blocks" gives 🔥, because the
    // entry with "magic" is tried before the one with "block", and "Latest" gives 🧪 through
    // "test".
    const std::string lower = text::to_lower_full(name);
    for (const Mark& m : kMarks)
        for (std::string_view keyword : m.keywords)
            if (!keyword.empty() && lower.find(keyword) != std::string::npos) return m.mark;
    // Like the marks in the table, this is a view of a string literal, so callers may keep it
    // without owning a copy.
    return kNoMark;
}

// The name serves as identity: with a game running on "Alpha", a row called "Alpha" gives Stop and
// "Beta" gives OtherRunning. Rows with equal names get the same answer.
PlayState play_state(const Launcher& s, const ServerDisplay& server) {
    if (!s.running_game) return PlayState::Play;
    return s.running_game->server_name == server.name ? PlayState::Stop : PlayState::OtherRunning;
}

// The status text wins over the flag, so "MAINTENANCE" with online set is still Maintenance. Other
// texts, the empty one included, leave the decision to the flag.
ServerStatus server_status(const ServerDisplay& server) {
    if (server.status == "MAINTENANCE") return ServerStatus::Maintenance;
    if (server.status == "COMING_SOON") return ServerStatus::ComingSoon;
    return server.online ? ServerStatus::Online : ServerStatus::Offline;
}

// Online leaves the switch because its words are figures taken from the row, such as "12 / 100",
// while the other states have fixed words.
std::string status_words(const ServerDisplay& server) {
    switch (server_status(server)) {
        case ServerStatus::Maintenance: return "Техработы";
        case ServerStatus::ComingSoon: return "Скоро";
        case ServerStatus::Offline: return "Офлайн";
        case ServerStatus::Online: break;
    }
    return fmt::format("{} / {}", server.online_players, server.max_players);
}

// The embedded picture serves both a row without an address and a row whose picture is not in
// content_images. Nothing is fetched here; once the entry is there, the next call finds it.
ui::ImageHandle server_picture(const Launcher& s, const ServerDisplay& server) {
    if (server.hero_image_url)
        if (auto found = s.content_images.find(*server.hero_image_url); found != s.content_images.end()) return found->second;
    return assets::server_hero();
}

// In an empty catalogue index 0 is not below size 0, so the result is null and callers have to
// test for it. The pointer leads into s.servers and should not be kept across a change of the
// catalogue.
const ServerDisplay* selected_row(const Launcher& s) {
    return s.selected_server < s.servers.size() ? &s.servers[s.selected_server] : nullptr;
}

float kept_list_height(std::size_t total, std::size_t kept) {
    // Rounded up, since a last odd card takes a row of its own: 7 cards make 4 rows.
    const std::size_t rows_total = (total + 1) / 2;
    const std::size_t rows_kept = std::max<std::size_t>((kept + 1) / 2, 1);
    // Has to come before the subtraction: the counts are unsigned, so a smaller total would wrap
    // round to a huge number, and equal counts would give a height of −10.
    if (rows_total <= rows_kept) return 0;
    // 42 is a required-mod row of 32 plus the list's gap of 10. The spacer is one more child of
    // that list and brings a gap of its own, which the 10 taken off makes up for: 4 rows cut to 2
    // give 2 × 42 − 10 = 74. A new row height or gap on the detail page has to be carried over
    // here.
    return float(rows_total - rows_kept) * 42.0f - 10.0f;
}

std::string world_border_text(std::int32_t blocks) { return fmt::format("{}×{} блоков", blocks, blocks); }

// ---- the pages ----

ui::Element Launcher::view_servers_list() const {
    ui::Element content;
    if (servers.empty()) {
        content = empty_catalogue();
    } else {
        auto rows = ui::column().spacing(12).width(ui::Fill);
        // The index goes into the messages and the key, so it has to be the position in servers
        // and not a running number of the rows shown.
        for (std::size_t i = 0; i < servers.size(); ++i) rows.push(lazy_catalogue_row(*this, i));
        content = std::move(rows);
    }
    // The header stays outside the scroll area, so it remains in view while the rows move.
    auto header = ui::container(ui::column({ui::text("Сервера").size(28).font(kBold).color(theme::TEXT),
                                            ui::text("Выберите свой мир и начните приключение").size(14).color(theme::TEXT_SECONDARY)})
                                    .spacing(4))
                      .padding({0, 16});
    auto list = ui::scrollable(ui::container(std::move(content)).width(ui::Fill).padding({0, 16, 20, 16}))
                    .id("servers-list-scroll")
                    .width(ui::Fill)
                    .height(ui::Fill)
                    .scrollbar(10, 10);
    return ui::container(ui::column({std::move(header), std::move(list)}).spacing(16).width(ui::Fill).height(ui::Fill))
        .width(ui::Fill)
        .height(ui::Fill)
        .padding({16, 0, 0, 0});
}

// The caller sets the outer size and the height of the artwork, and the summary takes what is
// left. At a height of 240 with artwork of 100, the padding takes 14, the button 34 and the three
// gaps 12, which leaves 80 for the name and the summary. index has to be the position of server in
// the catalogue, since the highlight and the messages go by it.
ui::Element Launcher::view_server_card(std::size_t index, const ServerDisplay& server, float card_width, float card_height,
                                       float artwork_height) const {
    auto pill = ui::container(status_line(server, kCardStatus)).padding({2, 6}).style(theme::server_card_badge_style);
    auto version = ui::container(ui::text(server.minecraft_version).size(11).color(theme::TEXT))
                       .padding({2, 6})
                       .style(theme::server_card_badge_style);
    // The filling space pushes the version to the left edge of the picture and the status to the
    // right.
    auto badges = ui::row({std::move(version), ui::horizontal_space(), std::move(pill)}).width(ui::Fill).align_y(ui::Align::Center);
    auto artwork = ui::container(ui::stack({ui::image(server_picture(*this, server))
                                                .width(ui::Fill)
                                                .height(artwork_height)
                                                .radius(8)
                                                .fit(ui::ContentFit::Cover),
                                            ui::container(std::move(badges)).width(ui::Fill).padding(5)}))
                       .width(ui::Fill)
                       .height(artwork_height)
                       .clip();
    auto name = ui::row({ui::text(server.name).size(16).font(kBold).color(theme::TEXT)}).align_y(ui::Align::Center);
    // A long summary is cut at the card's edge: the card keeps the size the dashboard gave it.
    auto summary = ui::container(ui::text(server.summary).size(12).color(theme::TEXT_SECONDARY)).width(ui::Fill).height(ui::Fill).clip();
    auto frame = ui::container(ui::column({std::move(artwork), std::move(name), std::move(summary),
                                           play_button(*this, index, server, kCardPlay)})
                                   .spacing(4)
                                   .width(ui::Fill)
                                   .height(ui::Fill))
                     .width(card_width)
                     .height(card_height)
                     .padding(7)
                     .clip()
                     .style(theme::server_card_style(selected_server == index));
    return ui::mouse_area(std::move(frame)).on_press(to_ui(msg::ServerSelected{index}));
}

}  // namespace qm::app
