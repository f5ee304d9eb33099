// The small line icons of the interface: one 24 × 24 template (1.8-unit round strokes, no fill) around a table of
// bodies, so every icon looks alike at every size; the screen that places an icon gives its colour.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/element.hpp"
#include "ui/handles.hpp"
#include "ui/types.hpp"

namespace qm::icons {

// The value indexes the body table.
enum class Icon : std::uint8_t { Home, Database, Newspaper, Gear, Users, Play, Package, LogOut, User, Lock, FileText };
inline constexpr std::size_t ICON_COUNT = 11;

// The icon's whole SVG document: the template's opening tag, the body, "</svg>".
std::string document(Icon icon);

// A fresh handle over the icon's document.
ui::SvgHandle make_handle(Icon icon);

// The eleven shared handles in enumeration order, made on first use (on the GUI thread: a handle holds a parsed
// document) and then only read.
const std::array<ui::SvgHandle, ICON_COUNT>& handles();

// The icon at size × size in the colour, the same in every state of the element (the tint has no states). It only
// copies a shared handle: nothing is formatted or parsed, so views may call it on every rebuild.
ui::Element view(Icon icon, float size, ui::Color color);

}  // namespace qm::icons
