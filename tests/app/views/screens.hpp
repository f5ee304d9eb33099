// The launcher's screens on the offscreen platform: the real view over the core's state on its test fakes,
// laid out in a 1280 × 720 interface. `Screen` feeds plain events to the interface, hands every message to the
// real `Launcher::update`, does the local work it asks for (the harness's `settle`), applies the widget
// operations it returns, passes keys that no widget took to the keyboard subscription, and builds the view
// again, as the program loop does. The golden states are named here once, for the tests and for the command
// that renders the golden images.
#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/launcher.hpp"
#include "app/harness.hpp"
#include "ui/interface.hpp"

namespace qm::screens {

inline constexpr ui::Size kWindow{1280, 720};
// Every frame is drawn at this instant, so that a focused input's caret is always in the same phase.
inline const ui::Clock::time_point kFrameTime = ui::Clock::time_point{} + std::chrono::hours(1);

// The offscreen application with the bundled fonts only (DISPLAY unset).
void ensure_app();

// The logo pictures for a display scale, as the window keeps them.
app::LogoHandles logos_for(float scale);

class Screen {
public:
    // A booted core with the real logos for scale 1, the view laid out.
    Screen();

    app::Launcher& state() { return harness.app(); }
    // A page of the signed-in shell drawn alone in a glass panel where the shell puts its pages (the page at
    // (312, 102), 918 × 568), in place of the whole view; empty: the whole view.
    std::function<ui::Element(const app::Launcher&)> page;
    // Builds and lays out the view of the current state.
    void rebuild();

    // One event through the interface; returns the core's messages it led to, the ones the keyboard
    // subscription made included, in order (messages the update emitted are handled too, but not listed).
    std::vector<app::Message> send(const ui::Event& event);
    std::vector<app::Message> click(ui::Point at);
    std::vector<app::Message> key(ui::NamedKey key, ui::Modifiers modifiers = {});
    std::vector<app::Message> type(std::string_view text);
    // A core message as if a widget had sent it.
    void deliver(app::Message message);

    std::optional<std::string> focused() const { return ui.focused(); }
    const ui::LayoutNode& layout() const { return ui.layout(); }
    QImage render(float scale = 1) { return ui.render(scale, kFrameTime).convertToFormat(QImage::Format_ARGB32); }

    test::Harness harness;
    ui::Interface ui;

private:
    void handle(app::Message message);
};

// A golden image: a state of the window and what the pointer does to it before the render.
struct GoldenState {
    std::string name;  // the file is tests/app/views/data/<name>.png
    std::function<void(Screen&)> prepare;
    float scale = 1;
    // Set: the window shows this instead of the whole view (a page where its frame would place it).
    std::function<ui::Element(const app::Launcher&)> view = {};
};
const std::vector<GoldenState>& golden_states();
// The state prepared on a fresh screen and drawn at its scale.
QImage render_golden(const GoldenState& state);

// The page's origin and size inside the shell's content panel at 1280 × 720.
inline constexpr ui::Rect kPageArea{312, 102, 918, 568};

// Every layout node below the root (the root included) for which the predicate holds, in drawing order.
std::vector<const ui::LayoutNode*> find_all(const ui::LayoutNode& root,
                                            const std::function<bool(const ui::LayoutNode&)>& predicate);
// Console lines of every shape the log view colours: levels, the launcher's tag, stack traces and formatting
// codes (palette, styles, both hexadecimal forms, a guarded "&" in an address), numbered.
std::vector<std::string> console_lines(std::size_t count);
// The console's lines and its content as the core's rebuild makes them with the real presentation (the test
// ports present plainly), the log clean.
void fill_console(Screen& s, const std::vector<std::string>& lines);
// A colourful stack trace of a failed run.
std::vector<std::string> crash_lines();
// The crash report of a failed run, as the core keeps it, at its newest line.
void show_crash(Screen& s, std::string server, std::int32_t exit_code, std::vector<std::string> lines);

// The node of the element with this widget id, or null.
const ui::LayoutNode* find_id(const ui::LayoutNode& root, std::string_view id);

}  // namespace qm::screens
