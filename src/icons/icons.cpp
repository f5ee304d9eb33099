/*
 * Wraps an SVG body from a constant table in a shared opening and closing tag, and turns the
 * result into handles that elements can show. Drawing goes through view(), which picks a handle
 * from the table in handles(); the first call there builds that table by running document() and
 * make_handle() for each icon. The enumerator's value is the index into both the bodies and the
 * handles, so the order of the enumeration and of the body table must stay the same.
 */
#include "icons/icons.hpp"

#include <string_view>

namespace qm::icons {
namespace {

// Two raw literals are joined into one tag; the space that ends the first keeps stroke-width and
// stroke-linecap apart.
constexpr std::string_view OPENING =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="white" stroke-width="1.8" )"
    R"(stroke-linecap="round" stroke-linejoin="round">)";
constexpr std::string_view CLOSING = "</svg>";

// Element text in the order and with the numbers drawn; the play triangle alone sets a fill of its own.
constexpr std::array<std::string_view, ICON_COUNT> BODIES = {
    R"(<path d="M15 21v-8a1 1 0 0 0-1-1h-4a1 1 0 0 0-1 1v8"/><path d="M3 10a2 2 0 0 1 .709-1.528l7-5.999a2 2 0 0 1 2.582 0l7 5.999A2 2 0 0 1 21 10v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)",  // Home
    R"(<ellipse cx="12" cy="5" rx="9" ry="3"/><path d="M3 5V19A9 3 0 0 0 21 19V5"/><path d="M3 12A9 3 0 0 0 21 12"/>)",  // Database
    R"(<path d="M15 18h-5M18 14h-8M4 22h16a2 2 0 0 0 2-2V4a2 2 0 0 0-2-2H8a2 2 0 0 0-2 2v16a2 2 0 0 1-4 0v-9a2 2 0 0 1 2-2h2"/><rect width="8" height="4" x="10" y="6" rx="1"/>)",  // Newspaper
    R"(<path d="M12.22 2h-.44a2 2 0 0 0-2 2v.18a2 2 0 0 1-1 1.73l-.43.25a2 2 0 0 1-2 0l-.15-.08a2 2 0 0 0-2.73.73l-.22.38a2 2 0 0 0 .73 2.73l.15.1a2 2 0 0 1 1 1.72v.51a2 2 0 0 1-1 1.74l-.15.09a2 2 0 0 0-.73 2.73l.22.38a2 2 0 0 0 2.73.73l.15-.08a2 2 0 0 1 2 0l.43.25a2 2 0 0 1 1 1.73V20a2 2 0 0 0 2 2h.44a2 2 0 0 0 2-2v-.18a2 2 0 0 1 1-1.73l.43-.25a2 2 0 0 1 2 0l.15.08a2 2 0 0 0 2.73-.73l.22-.39a2 2 0 0 0-.73-2.73l-.15-.08a2 2 0 0 1-1-1.74v-.5a2 2 0 0 1 1-1.74l.15-.09a2 2 0 0 0 .73-2.73l-.22-.38a2 2 0 0 0-2.73-.73l-.15.08a2 2 0 0 1-2 0l-.43-.25a2 2 0 0 1-1-1.73V4a2 2 0 0 0-2-2z"/><circle cx="12" cy="12" r="3"/>)",  // Gear
    R"(<path d="M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2M16 3.128a4 4 0 0 1 0 7.744M22 21v-2a4 4 0 0 0-3-3.87"/><circle cx="9" cy="7" r="4"/>)",  // Users
    R"(<polygon points="6 3 20 12 6 21 6 3" fill="white"/>)",  // Play
    R"(<path d="M21 8a2 2 0 0 0-1-1.73l-7-4a2 2 0 0 0-2 0l-7 4A2 2 0 0 0 3 8v8a2 2 0 0 0 1 1.73l7 4a2 2 0 0 0 2 0l7-4A2 2 0 0 0 21 16Z"/><path d="m3.3 7 8.7 5 8.7-5M12 22V12"/>)",  // Package
    R"(<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4"/><polyline points="16 17 21 12 16 7"/><line x1="21" y1="12" x2="9" y2="12"/>)",  // LogOut
    R"(<path d="M20 21v-2a7 7 0 0 0-14 0v2z"/><circle cx="13" cy="7" r="4"/>)",  // User
    R"(<rect x="4" y="10" width="16" height="12" rx="2"/><path d="M8 10V6a4 4 0 0 1 8 0v4M12 15v2"/>)",  // Lock
    R"(<path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z"/><path d="M14 2v6h6M8 13h8M8 17h8M8 9h2"/>)",  // FileText
};

}  // namespace

std::string document(Icon icon) {
    std::string_view body = BODIES[std::size_t(icon)];
    std::string text;
    // The exact final length is reserved first, so the three appends do not reallocate.
    text.reserve(OPENING.size() + body.size() + CLOSING.size());
    text.append(OPENING).append(body).append(CLOSING);
    return text;
}

// There is no error branch around value(), so each body in the table has to parse as SVG.
ui::SvgHandle make_handle(Icon icon) { return ui::SvgHandle::from_bytes(document(icon)).value(); }

const std::array<ui::SvgHandle, ICON_COUNT>& handles() {
    // A local static is initialised once, by the lambda that is called on the spot; later calls
    // return the same array.
    static const std::array<ui::SvgHandle, ICON_COUNT> table = [] {
        std::array<ui::SvgHandle, ICON_COUNT> t;
        // The cast from the counter relies on enumerators that run from 0 without gaps up to
        // ICON_COUNT - 1, here 10. A new icon therefore needs its enumerator, its body at the same
        // position and a higher count together.
        for (std::size_t i = 0; i < ICON_COUNT; ++i) t[i] = make_handle(Icon(i));
        return t;
    }();
    return table;
}

ui::Element view(Icon icon, float size, ui::Color color) {
    return ui::svg(handles()[std::size_t(icon)]).width(size).height(size).tint(color);
}

}  // namespace qm::icons
