// The settings page: the game folder, the memory card, debug mode and its log, the account, the Java note,
// the reset and the save with the status line, in a card of two equal columns inside a vertical scroll area.
#include "app/views/settings.hpp"

#include "app/core/launcher.hpp"
#include "icons/icons.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {
namespace {

// The page's texts: line height 1.3, shrinking to their content, wrapping at word boundaries.
ui::Text label(std::string_view content, float size) {
    // std::move carries the finished text into the return value while the temporary it was built
    // in still lives. Returning a reference to it instead would leave the caller with a dead
    // object.
    return std::move(ui::text(content).size(size).line_height(1.3f).wrapping(ui::Wrapping::Word));
}
// Goes through the overload above, so the line height and the wrapping are set in one place for
// coloured texts too.
ui::Text label(std::string_view content, float size, ui::Color color) { return std::move(label(content, size).color(color)); }

// A button's content: an emoji that takes the button's text colour, and the label in its own.
ui::Element emoji_label(std::string_view emoji, std::string_view text, float size, ui::Color color) {
    return ui::row({label(emoji, size), label(text, size, color)}).spacing(6).align_y(ui::Align::Center);
}

// Does no file work itself. Picking a folder, opening one and changing the path all leave as
// messages, and the block is drawn from what the state holds afterwards.
ui::Element folder_block(const Launcher& s) {
    // The field shows game_directory_input from the state, and each edit goes out with the whole
    // new text, so the view keeps no copy of what is typed.
    auto input = ui::text_input("Путь к файлам игры", s.game_directory_input)
                     .width(ui::Fill)
                     .padding({10, 14})
                     .style(theme::input_style)
                     .on_input([](std::string text) { return to_ui(msg::GameDirectoryChanged{std::move(text)}); });
    auto pick = ui::button(emoji_label("📁", "Выбрать папку", 13, theme::TEXT))
                    .padding({10, 16})
                    .style(theme::secondary_button_style)
                    .on_press(to_ui(msg::PickGameDirectory{}));
    // This button and the next look much alike but send different messages, one for the directory
    // with the clients and one for the game folder.
    auto clients = ui::button(emoji_label("📁", "Директория с клиентами", 13, theme::ACCENT))
                       .padding({7, 14})
                       .style(theme::secondary_button_style)
                       .on_press(to_ui(msg::OpenClientsDirectory{}));
    auto game = ui::button(emoji_label("📂", "Открыть папку игры", 13, theme::TEXT_SECONDARY))
                    .padding({7, 14})
                    .style(theme::secondary_button_style)
                    .on_press(to_ui(msg::OpenGameDirectory{}));
    return ui::column({
                          label("Папка игры и клиенты", 14, theme::TEXT),
                          ui::row({std::move(input), std::move(pick)}).spacing(10).align_y(ui::Align::Center),
                          ui::row({std::move(clients), std::move(game)}).spacing(10).align_y(ui::Align::Center),
                          label("При смене папки все скачанные клиенты и файлы будут автоматически перенесены в новое "
                                "место.",
                                11, theme::TEXT_MUTED),
                      })
        .spacing(8);
}

// Takes only the flag, since nothing else here depends on the state. The log buttons below work
// whether debug mode is on or off.
ui::Element debug_card(bool debug_mode) {
    // The checkbox has an empty label of its own because the caption stands at the far left of the
    // row, apart from it. The callback passes on the new value, not a request to flip the old one,
    // so a repeated message does no harm to the meaning.
    auto toggle = ui::checkbox("", debug_mode).size(18).on_toggle([](bool on) { return to_ui(msg::DebugModeToggled{on}); });
    auto console = ui::button(emoji_label("📋", "Открыть журнал логов", 12, theme::TEXT))
                       .padding({5, 12})
                       .style(theme::secondary_button_style)
                       .on_press(to_ui(msg::OpenDebugConsole{}));
    auto logs = ui::button(emoji_label("📁", "Папка с логами", 12, theme::TEXT))
                    .padding({5, 12})
                    .style(theme::secondary_button_style)
                    .on_press(to_ui(msg::OpenLogsDirectory{}));
    return ui::container(
               ui::column({
                              ui::row({label("Режим отладки (Debug Mode)", 15, theme::TEXT), ui::horizontal_space(),
                                       std::move(toggle)})
                                  .align_y(ui::Align::Center),
                              label("При включении режима отладки во время запуска клиента открывается окно журнала с "
                                    "выводом системных логов консоли, возможностью копирования и перехода в папку с "
                                    "логами.",
                                    12, theme::TEXT_SECONDARY),
                              ui::vertical_space(4),
                              ui::row({std::move(console), std::move(logs)}).spacing(8).align_y(ui::Align::Center),
                          })
                   .spacing(8))
        .padding(14)
        .style(theme::card_style);
}

// Without a profile nobody is shown as signed in, and the block becomes an element of size 0 by 0.
// The function has to return something, and this way the caller can place it without a test of its
// own.
ui::Element account_block(const std::optional<api::Profile>& profile) {
    if (!profile) return ui::space(0, 0);
    // The fallback word covers only an absent privilege: a profile without one reads "Привилегия:
    // Игрок", while a value that is present is shown as it is, even if empty.
    const std::string privilege = "Привилегия: " + profile->privilege.value_or("Игрок");
    // The press sends Logout at once; this view asks for no confirmation.
    auto logout = ui::button(ui::row({icons::view(icons::Icon::LogOut, 14, theme::DANGER), label("Выйти", 13, theme::DANGER)})
                                 .spacing(6)
                                 .align_y(ui::Align::Center))
                      .padding({6, 12})
                      .style(theme::danger_button_style)
                      .on_press(to_ui(msg::Logout{}));
    auto card = ui::container(ui::row({ui::column({label(profile->name, 15, theme::TEXT),
                                                    label(privilege, 12, theme::TEXT_SECONDARY)})
                                           .spacing(2),
                                       ui::horizontal_space(), std::move(logout)})
                                  .align_y(ui::Align::Center))
                    .padding(12)
                    .style(theme::card_style);
    return ui::column({label("Учетная запись", 15, theme::TEXT), std::move(card)}).spacing(6);
}

// Plain text without any control, so it needs nothing from the state and looks the same for each
// user.
ui::Element java_card() {
    return ui::container(
               ui::column({
                              label("Среда выполнения Java", 15, theme::TEXT),
                              label("QuillMarsh автоматически скачивает и управляет совместимыми версиями Java Runtime "
                                    "для каждого сервера.",
                                    13, theme::TEXT_SECONDARY),
                              ui::vertical_space(4),
                              label("Ручной выбор пути к Java отключен для обеспечения стабильности и безопасности игры.",
                                    12, theme::TEXT_MUTED),
                          })
                   .spacing(6))
        .padding(14)
        .style(theme::card_style);
}

// Like the logout button, it sends its message on the first press. A question to the user
// beforehand would have to be added by whoever handles ResetSettings, or here.
ui::Element reset_button() {
    return ui::button(ui::row({label("↺", 13, theme::DANGER), label("Сбросить настройки", 13, theme::DANGER)})
                          .spacing(6)
                          .align_y(ui::Align::Center))
        .padding({8, 16})
        .style(theme::danger_button_style)
        .on_press(to_ui(msg::ResetSettings{}));
}

// The save button and the status line; an empty status is still a line of size 14, so the button stays put.
ui::Element bottom_row(const std::string& status) {
    // SaveSettings carries no values. The edits on this page have already gone out through
    // messages of their own, so the handler has to work from the state and not from this button.
    return ui::row({ui::button(label("Сохранить настройки", 14, theme::TEXT_ON_ACCENT))
                        .padding({9, 22})
                        .style(theme::primary_button_style)
                        .on_press(to_ui(msg::SaveSettings{})),
                    label(status, 14, theme::ACCENT)})
        .spacing(12)
        .align_y(ui::Align::Center);
}

}  // namespace

ui::Element Launcher::view_settings() const {
    // Copied into locals because the callback below may run after this function has returned, so
    // it must not refer to variables of this call. As 16-bit numbers they reach 65535 at most.
    const std::uint16_t memory = config.memory_mb, max = max_memory_mb;
    // The memory card captures the two numbers it needs; it follows the width the left column gives it.
    ui::Element memory_card = ui::responsive(
        [memory, max](ui::Size size) { return view_memory_settings(memory, max, size.width); }, ui::Shrink);
    // Both columns have a portion of 1, so they split the row evenly after the gap of 24: an inner
    // width of 824 gives 400 each. Changing one portion alone would also change the width the
    // memory card is built for.
    auto left = ui::column({folder_block(*this), std::move(memory_card), debug_card(config.debug_mode)})
                    .spacing(20)
                    .width(ui::Length::fill_portion(1));
    // The account block comes first but can be of zero size, so the other two must not rely on it
    // for their place.
    auto right = ui::column({account_block(profile), java_card(), reset_button()})
                     .spacing(16)
                     .width(ui::Length::fill_portion(1));
    // The save row lies below both columns in the same card, since it applies to the page as a
    // whole and not to one side.
    auto card = ui::container(ui::column({ui::row({std::move(left), std::move(right)}).width(ui::Fill).spacing(24),
                                          bottom_row(status_message)})
                                  .spacing(24))
                    .padding(16)
                    .style(theme::card_style);
    auto header = ui::column({label("Настройки", 24, theme::TEXT),
                              label("Конфигурация клиента, пути к файлам игры и выделение оперативной памяти", 14,
                                    theme::TEXT_SECONDARY)})
                      .spacing(4);
    // The header scrolls along with the card here, unlike on the catalogue page, where it stays
    // above the list.
    return ui::scrollable(ui::column({std::move(header), std::move(card)}).spacing(16)).height(ui::Fill);
}

}  // namespace qm::app
