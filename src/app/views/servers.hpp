// The choices the server pages share (catalogue rows, dashboard cards, the detail page), as plain functions of
// the state or of one row, so that the views only place what these return and each rule is checked on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/values.hpp"
#include "ui/handles.hpp"

namespace qm::app {

struct Launcher;

// The mark before a catalogue row's name: the name lower-cased (full mapping, so Cyrillic capitals fold too)
// and searched for the keywords of each mark in a fixed order; the first hit decides, 🎮 when none does.
std::string_view category_mark(std::string_view name);

// What a server's play area offers: no game runs; this server's game runs (its name equals the running game's
// byte for byte); another server's game runs.
enum class PlayState : std::uint8_t { Play, Stop, OtherRunning };
PlayState play_state(const Launcher& s, const ServerDisplay& server);

// A server's status: "MAINTENANCE" and "COMING_SOON" are compared exactly, before the online flag.
enum class ServerStatus : std::uint8_t { Maintenance, ComingSoon, Offline, Online };
ServerStatus server_status(const ServerDisplay& server);
// "Техработы", "Скоро", "Офлайн", or "{online} / {max}" for an online server.
std::string status_words(const ServerDisplay& server);

// The downloaded picture under the row's exact address, else the embedded server picture.
ui::ImageHandle server_picture(const Launcher& s, const ServerDisplay& server);

// The row of the detail page, or null when the selection lies outside the catalogue.
const ServerDisplay* selected_row(const Launcher& s);

// The blank height that keeps the required-mod list as tall while a search filters it as without the filter:
// with rows(n) = ⌈n / 2⌉ and the kept rows at least 1 (the note takes a row), (rows(total) − rows(kept)) × 42 − 10
// when the filter removed rows, else 0.
float kept_list_height(std::size_t total, std::size_t kept);

// The world border line of the parameter card: a square of that many blocks, "{n}×{n} блоков".
std::string world_border_text(std::int32_t blocks);

}  // namespace qm::app
