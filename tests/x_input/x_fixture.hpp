// What the page program of the real-input tests (fixture/main.cpp) and the tests share: the window, the fixture
// state's values and the console's lines.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.hpp"

namespace qm::x_input {

inline constexpr std::string_view kWindowTitle = "QuillMarsh Real Input";
inline constexpr ui::Size kWindow{1280, 720};
// The content panel's left edge (the sidebar lies left of it) and the panels' top edge.
inline constexpr float kContentLeft = 294;
inline constexpr float kPanelTop = 84;
inline constexpr float kTopBarHeight = 36;
inline constexpr std::string_view kNavLabel = "Сервера";
// How long the page's update takes for a press that starts a window drag.
inline constexpr std::chrono::milliseconds kDragUpdateDelay{300};
inline constexpr std::uint32_t kStartMemoryMb = 4096;
inline constexpr std::string_view kFolder = "/home/player/.quillmarsh";

// The game output the console holds: colour codes (which the console hides) on every line.
inline std::vector<std::string> console_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back(fmt::format("[12:{:02}:{:02}] [Render thread/INFO]: §aстрока §c{}§r готова", i / 60, i % 60, i));
    return lines;
}

}  // namespace qm::x_input
