// The fonts the layer draws with: Inter for the interface, JetBrains Mono for logs (drawn without ligatures),
// DejaVu Sans and DejaVu Serif for the symbols those lack, Noto Color Emoji for emoji inside any text. Their
// files are compiled into the executable (the target qm_ui_fonts, which only the programs that draw link) and
// registered from memory, never read from a folder or taken from the system: a launcher moved, installed or
// swapped for its update draws the same on every machine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qm::ui {

// One font file as it was compiled in.
struct EmbeddedFont {
    std::string_view file;  // its name, "Inter-Regular.otf"
    std::span<const std::uint8_t> bytes;
};

// Every font file compiled into the executable, in the order of their names.
std::span<const EmbeddedFont> embedded_fonts();

// Registers the fonts with the application (a QGuiApplication must exist). Loading twice is harmless. The error
// names every file the toolkit could not read and every family of the layer that none of them provides.
Result<Unit, std::string> load_fonts(std::span<const EmbeddedFont> fonts = embedded_fonts());

}  // namespace qm::ui
