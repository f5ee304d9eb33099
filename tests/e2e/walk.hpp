// What the end-to-end test needs beside the real window: where its controls are, read from the screens' own
// layout of an equivalent state (the real view and the real core on the offscreen platform, 1280 × 720 as the
// window is), and the loose comparison of a screenshot with its golden.
#pragma once

#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens.hpp"

namespace qm::e2e {

// The demo network's catalogue and news as far as the layout depends on them (names, eyebrows, summaries and
// statuses in the back end's order; the first news page's titles).
struct DemoServer {
    std::string slug, name, eyebrow, summary, status;
};
const std::vector<DemoServer>& demo_servers();
const std::vector<std::string>& demo_news_titles();  // the first page, newest first
inline constexpr std::string_view kFirstServerOffMod = "Морозная миникарта";  // optional, off by default
inline constexpr std::string_view kFirstServerOffModSlug = "frost-minimap";

// A core and its view laid out like the window, put into the states the test walks through (each from a
// freshly booted core).
class Mirror {
public:
    Mirror();
    app::Launcher& state() { return screen_->state(); }
    void rebuild() { screen_->rebuild(); }
    void deliver(app::Message m) { screen_->deliver(std::move(m)); }

    void sign_in_screen();
    void home();
    void news_list();
    void catalogue();
    void detail(std::size_t row, bool mods_tab);
    void console_of(std::size_t row, bool running);
    void crash_report_of(std::size_t row);
    void settings();
    // The catalogue with these toasts, the newest last.
    void catalogue_with_toasts(const std::vector<std::string>& texts);
    // Home with this server's game running.
    void playing(std::size_t row);

    // The centre of the innermost button or mouse area that holds a text reading exactly `label`.
    std::optional<ui::Point> press(std::string_view label) const;
    // The centre of the button holding `label` inside the innermost part that also holds the text `anchor`.
    std::optional<ui::Point> press_beside(std::string_view anchor, std::string_view label) const;
    // The centre of the switch (toggler or checkbox) inside the innermost part that holds the text `anchor`.
    std::optional<ui::Point> switch_beside(std::string_view anchor) const;
    // The rectangle of the widget with this id (a text input).
    std::optional<ui::Rect> widget(std::string_view id) const;
    // The rectangle of the first text input.
    std::optional<ui::Rect> first_input() const;
    // The rectangle of the first text that starts with `prefix`.
    std::optional<ui::Rect> text_starting(std::string_view prefix) const;

private:
    void fresh() { screen_ = std::make_unique<screens::Screen>(); }
    std::unique_ptr<screens::Screen> screen_;
};

// Paints the rectangles over in black on a copy.
QImage masked(const QImage& image, const std::vector<ui::Rect>& masks);

}  // namespace qm::e2e
