#include "tray/tray_event.hpp"

#include <algorithm>
#include <array>

namespace qm::tray {

namespace {

constexpr std::array<MenuItem, 5> kMenu{{
    {1, "Открыть лаунчер"},
    {2, "Свернуть в трей"},
    {0, {}},
    {3, "Остановить игру"},
    {4, "Выход"},
}};

// The length in bytes of the UTF-8 sequence that begins with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string_view to_string(TrayEvent event) {
    switch (event) {
        case TrayEvent::Open: return "Open";
        case TrayEvent::MinimizeToTray: return "MinimizeToTray";
        case TrayEvent::StopGame: return "StopGame";
        case TrayEvent::Exit: return "Exit";
    }
    return "?";
}

TraySender make_tray_channel() { return Broadcast<TrayEvent>::make(kTrayChannelCapacity); }

std::span<const MenuItem> menu_items() { return kMenu; }

std::optional<TrayEvent> event_for_menu_choice(int id) {
    switch (id) {
        case 1: return TrayEvent::Open;
        case 2: return TrayEvent::MinimizeToTray;
        case 3: return TrayEvent::StopGame;
        case 4: return TrayEvent::Exit;
        default: return std::nullopt;
    }
}

std::optional<TrayEvent> event_for_click(IconClick click) {
    // Every release of the left button opens the launcher, the second one of a double click too.
    if (click == IconClick::Left || click == IconClick::DoubleLeft) return TrayEvent::Open;
    return std::nullopt;
}

std::string tooltip_text(std::string_view text) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t len = std::min(sequence_length(static_cast<unsigned char>(text[pos])), text.size() - pos);
        const std::size_t need = len == 4 ? 2 : 1;  // a character beyond the basic plane takes a surrogate pair
        if (units + need > kTooltipMaxUnits) break;
        units += need;
        pos += len;
    }
    return std::string(text.substr(0, pos));
}

}  // namespace qm::tray
