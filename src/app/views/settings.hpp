// The settings page's memory card: its header with the value, the stop slider over the memory scale, and a
// clickable label under every stop. `Launcher::view_settings` builds it in a size-aware part of the page, so
// that the header and the labels follow the width the page's left column gives it.
#pragma once

#include <cstdint>
#include <string>

#include "ui/element.hpp"

namespace qm::app {

// The header is one row from this width on; below it, the title sits above the value.
inline constexpr float kMemoryHeaderRowWidth = 424;
// The width of a stop label.
inline constexpr float kMemoryLabelWidth = 44;

// The left offset of a stop label centred under the stop at this track fraction, kept inside the width.
float memory_scale_label_left(float fraction, float width);

// "4096 МБ (4.0 ГБ)".
std::string memory_value_text(std::uint16_t mb);
// "4 ГБ" for a whole number of gigabytes, else one decimal: "15.5 ГБ".
std::string memory_stop_text(std::uint16_t mb);

// The card for the configured value, the scale's maximum and the width it is given; the slider and the labels
// send msg::MemoryChanged.
ui::Element view_memory_settings(std::uint16_t value_mb, std::uint16_t max_mb, float width);

}  // namespace qm::app
