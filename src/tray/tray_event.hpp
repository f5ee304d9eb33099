// The choices of the notification-area icon and what turns into them: the menu with its items in order, the
// clicks on the icon, the tooltip and the failure texts of the icon's start. Plain values, so that the mapping
// is tested without a display; the icon itself (a GUI object, tray.hpp) is the Qt target of the same folder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/broadcast.hpp"

namespace qm::tray {

// The user's choice; one byte, copied freely.
enum class TrayEvent : std::uint8_t {
    Open = 0,            // "Открыть лаунчер", a left click on the icon, the wake-up of a later start
    MinimizeToTray = 1,  // "Свернуть в трей"
    StopGame = 2,        // "Остановить игру"
    Exit = 3,            // "Выход"
};

std::string_view to_string(TrayEvent event);

// The events travel on a broadcast channel of 32 that the application core creates at start and keeps a sender
// of for the whole run; the icon sends through its own copy.
inline constexpr std::size_t kTrayChannelCapacity = 32;
using TraySender = Broadcast<TrayEvent>::Sender;
using TrayReceiver = Broadcast<TrayEvent>::Receiver;
TraySender make_tray_channel();

// One line of the icon's menu: a text item with its id (1 to 4), or a separator (id 0, no text).
struct MenuItem {
    int id;
    std::string_view text;
    bool separator() const { return id == 0; }
};

// The menu from top to bottom.
std::span<const MenuItem> menu_items();

// The event of a chosen menu id; nothing for a dismissed menu (0) or an id that is no item.
std::optional<TrayEvent> event_for_menu_choice(int id);

// What the user did on the icon itself. The context request opens the menu; it sends nothing by itself.
enum class IconClick { Left, DoubleLeft, Context, Middle, Unknown };
std::optional<TrayEvent> event_for_click(IconClick click);

// The tooltip: "QuillMarsh Launcher".
inline constexpr std::string_view kTooltip = "QuillMarsh Launcher";
// The notification area keeps at most 127 UTF-16 units of a tooltip: longer texts are cut there, never inside
// a character.
inline constexpr std::size_t kTooltipMaxUnits = 127;
std::string tooltip_text(std::string_view text);

// Why `TrayHandle::start` failed, as the user's text.
inline constexpr std::string_view kErrorThreadStart = "не удалось запустить поток трея: {}";
inline constexpr std::string_view kErrorRegisterWindow = "не удалось зарегистрировать окно трея";
inline constexpr std::string_view kErrorCreateWindow = "не удалось создать окно трея";
inline constexpr std::string_view kErrorAddIcon = "не удалось добавить значок в трей";
inline constexpr std::string_view kErrorEndedEarly = "поток трея завершился до инициализации";

}  // namespace qm::tray
