// The fonts the layer draws with: Inter for the interface, JetBrains Mono for logs (drawn without ligatures),
// DejaVu Sans and DejaVu Serif for the symbols those lack, Noto Color Emoji for emoji inside any text. They are
// loaded from files, never taken from the system, so every machine lays text out the same.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace qm::ui {

// The folder the build copied the font files and their licences to.
std::filesystem::path bundled_font_dir();

// Registers every font file of the folder with the application (a QGuiApplication must exist). Loading
// twice is harmless. The error names the files that are missing or unreadable.
Result<Unit, std::string> load_fonts(const std::filesystem::path& dir = bundled_font_dir());

}  // namespace qm::ui
