// The update modal: the card that announces a newer launcher (a button to update now, one to put it off) and
// follows its download and installation (a bar and the self-update's status line), with the rules it draws by.
// The root view frames the card under its title bar over the backdrop and lets `swallow_presses` take every
// press that no button of the modal takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/values.hpp"
#include "ui/element.hpp"
#include "ui/style.hpp"

namespace qm::app {

struct Launcher;

// The width of the progress track, and the narrowest fill, so that a started download shows at 0 %.
inline constexpr float kUpdateTrackWidth = 360;
inline constexpr float kUpdateLeastFill = 6;

// "Размер файла: {:.1f} МБ" when the update is larger than 0.1 MB (the size taken as a 32-bit float), the
// ready text otherwise, and "Обновление готово к установке" when no update is known.
std::string update_size_line(const std::optional<UpdateInfo>& info);

// The fill of the track for a progress: negatives and non-numbers as 0, above 1 as 1, never below 6 pixels.
float update_fill_width(float progress);

// The status line of a download: the core's text, or "Загрузка обновления…" while it has none.
std::string_view update_status_line(std::string_view status);

// The card in the state the core's fields select: in progress, or available.
ui::Element update_modal_card(const Launcher& s);

// The modal, framed, inside a press area that turns every press no control takes into `msg::Noop`.
ui::Element swallow_presses(ui::Element framed);

}  // namespace qm::app
