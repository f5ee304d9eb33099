// Spans and pieces written as short texts ("0..5 #FF5555 bold"), so that the tables read like the log and a
// failure shows what was drawn. A colour prints as #RRGGBB only when it is exactly that n/255 colour.
#pragma once

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "debug_console/highlighter.hpp"
#include "debug_console/presentation.hpp"

namespace qm::debug_console::test {

inline std::string describe(const ui::Color& c) {
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    if (c == ui::Color::from_rgb8(byte(c.r), byte(c.g), byte(c.b)))
        return fmt::format("#{:02X}{:02X}{:02X}", byte(c.r), byte(c.g), byte(c.b));
    return fmt::format("rgba({}, {}, {}, {})", c.r, c.g, c.b, c.a);
}

inline std::string describe(const MinecraftStyle& s) {
    std::string out;
    if (s.color) out += " " + describe(*s.color);
    if (s.bold) out += " bold";
    if (s.italic) out += " italic";
    return out;
}

inline std::string describe(const LineSpans& spans) {
    std::string out;
    for (const auto& s : spans) out += fmt::format("{}{}..{}{}", out.empty() ? "" : ", ", s.start, s.end, describe(s.style));
    return out;
}

inline const char* tone_name(LogTone t) {
    switch (t) {
        case LogTone::Info: return "info";
        case LogTone::Debug: return "debug";
        case LogTone::Launcher: return "launcher";
        case LogTone::Warn: return "warn";
        case LogTone::Error: return "error";
    }
    return "?";
}

inline std::string describe(const std::vector<Piece>& pieces) {
    std::string out;
    for (const auto& p : pieces)
        out += fmt::format("{}{}..{} {}{}", out.empty() ? "" : ", ", p.start, p.end, tone_name(p.tone), describe(p.style));
    return out;
}

}  // namespace qm::debug_console::test
