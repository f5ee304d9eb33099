// A counter in the launcher's palette on the program loop: a label, a text input and a button in a frameless
// window with its own title row (a drag strip and a close button). It prints what reaches `update`, so that a
// scripted session can check it. `--raster` skips the OpenGL path; `--opengl` takes it even where OpenGL is
// drawn by the processor (the automatic choice takes the raster engine there).
//
// The messages are one `std::variant`, handled with `std::visit` over one `on` overload per alternative: a
// message struct added to the variant without its `on` does not compile, and a message of a type outside the
// variant is reported by the loop (in debug builds) instead of vanishing.
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <variant>

#include "geometry.hpp"
#include "ui/fonts.hpp"
#include "ui/program.hpp"

namespace qm::demo {
namespace {

// Channels are fractions of 1, not bytes: ACCENT's 0.22, 0.741 and 0.973 are about 56, 189 and 248
// on the 0 to 255 scale. The style functions and view share these constants, so a change here
// reaches every place that uses the colour.
constexpr ui::Color TEXT = ui::Color::rgb(0.937f, 0.973f, 0.988f);
constexpr ui::Color TEXT_MUTED = ui::Color::rgb(0.353f, 0.49f, 0.553f);
constexpr ui::Color TEXT_ON_ACCENT = ui::Color::rgb(0.004f, 0.075f, 0.133f);
constexpr ui::Color ACCENT = ui::Color::rgb(0.22f, 0.741f, 0.973f);
constexpr ui::Color ACCENT_LIGHT = ui::Color::rgb(0.49f, 0.827f, 0.988f);
constexpr ui::Color BG_WINDOW = ui::Color::rgb(0.008f, 0.039f, 0.063f);
constexpr ui::Color BG_INPUT = ui::Color::rgb(0.024f, 0.086f, 0.125f);
constexpr ui::Color BORDER = ui::Color::rgb(0.09f, 0.22f, 0.294f);
constexpr ui::Color BORDER_HOVER = ui::Color::rgb(0.149f, 0.341f, 0.427f);

// The empty messages carry no data: their type alone picks the `on` overload in Counter. The
// others bring what their handler needs.
struct Increment {};
struct NameChanged {
    std::string value;
};
struct Submit {};
struct DragWindow {};
struct CloseWindow {};
struct FocusNext {
    bool backwards;
};
// Wraps the window's facts in a type of the counter's own; main's start task creates it.
struct WindowReady {
    ui::WindowInfo info;
};
using CounterMessage =
    std::variant<Increment, NameChanged, Submit, DragWindow, CloseWindow, FocusNext, WindowReady, ui::JobFailed>;

// Takes a line without its newline and flushes at once: stdout into a pipe is buffered in blocks,
// so a script waiting for a line would otherwise not see it in time.
void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Fills in the resting look first, then replaces only the background for some states, so a status
// not tested here keeps the resting look.
ui::ButtonStyle primary(const ui::Theme&, ui::ButtonStatus status) {
    ui::ButtonStyle s{.background = ACCENT, .text_color = TEXT_ON_ACCENT, .border = {.radius = 8},
                      .shadow = {ACCENT.with_alpha(0.3f), {0, 2}, 8}};
    if (status == ui::ButtonStatus::Hovered || status == ui::ButtonStatus::Pressed) s.background = ACCENT_LIGHT;
    if (status == ui::ButtonStatus::Disabled) s.background = ACCENT.with_alpha(0.4f);
    return s;
}

// Transparent at rest, so the window's background shows through until the pointer makes the button
// red, darker while pressed.
ui::ButtonStyle close_style(const ui::Theme&, ui::ButtonStatus status) {
    ui::ButtonStyle s{.background = ui::Color::transparent(), .text_color = TEXT, .border = {.radius = {0, 11, 11, 0}}};
    if (status == ui::ButtonStatus::Hovered) s.background = ui::Color::rgb(0.86f, 0.15f, 0.15f);
    if (status == ui::ButtonStatus::Pressed) s.background = ui::Color::rgb(0.7f, 0.1f, 0.1f);
    return s;
}

// Only the border's colour follows the status. Its width stays 1, so hovering or focusing does not
// shift the text.
ui::TextInputStyle input_style(const ui::Theme&, ui::TextInputStatus status) {
    ui::TextInputStyle s{.background = BG_INPUT, .border = {BORDER, 1, 8}, .icon = TEXT_MUTED,
                         .placeholder = TEXT_MUTED, .value = TEXT, .selection = ACCENT.with_alpha(0.18f)};
    if (status.kind == ui::TextInputStatus::Kind::Hovered) s.border.color = BORDER_HOVER;
    if (status.kind == ui::TextInputStatus::Kind::Focused) s.border.color = ACCENT;
    return s;
}

// Holds the whole state of the demo, the count and the name. The widgets and subscriptions only
// produce messages, `handle` passes each to an `on` overload, that overload changes the state, and
// view builds the elements from it. Side effects on the window are returned as tasks instead of
// being done in the handler.
class Counter : public ui::TypedApplication<CounterMessage> {
public:
    ui::Task handle(CounterMessage message) override {
        // std::visit needs one return type from all alternatives, so each `on` returns a ui::Task,
        // an empty one when nothing is to follow.
        return std::visit([this](auto& m) { return on(m); }, message);
    }

    ui::Task on(const Increment&) {
        // Increments before printing, so the first press prints "count 1", the same number the
        // label then shows.
        say(fmt::format("count {}", ++count_));
        return {};
    }
    ui::Task on(const NameChanged& m) {
        // Replaces the whole name with the message's text. view hands name_ back to the input and
        // builds the greeting from it, so both depend on this assignment.
        name_ = m.value;
        say("name " + name_);
        return {};
    }
    ui::Task on(const Submit&) {
        say("submit " + name_);
        return {};
    }
    ui::Task on(const DragWindow&) {
        say("drag");
        return ui::Task::window(ui::WindowCommand::Drag);
    }
    // Reached from both the title row's button and the close-request subscription, so the two ways
    // of closing print the same line and end through the same command.
    ui::Task on(const CloseWindow&) {
        say("close requested");
        return ui::Task::window(ui::WindowCommand::Exit);
    }
    ui::Task on(const FocusNext& m) { return m.backwards ? ui::Task::focus_previous() : ui::Task::focus_next(); }
    ui::Task on(const WindowReady& m) {
        say(fmt::format("ready window={} scale={}", m.info.id, m.info.scale_factor));
        return {};
    }
    // No job of the counter throws; were one to, its failure would arrive here.
    ui::Task on(const ui::JobFailed& m) {
        say("job failed " + m.error);
        return {};
    }

    // Builds the tree from count_ and name_ alone and changes nothing. Its sizes must add up to
    // geometry.hpp: title 48, padding 16, label 40 and gap 14 put the input at 118; its 44 and
    // another gap put the button at 176.
    ui::Element view() const override {
        auto title = ui::mouse_area(ui::container(ui::text("Счётчик QuillMarsh").size(15).color(TEXT))
                                        .width(ui::Fill)
                                        .height(TITLE_HEIGHT)
                                        .padding({0, 18})
                                        .align_y(ui::Align::Center))
                         .on_press(DragWindow{});
        // The paddings complete the title row: 34 plus 7 above and below makes 48, TITLE_HEIGHT,
        // and 39 plus 8 on each side leaves the drag strip all but 55 of the width.
        auto close = ui::container(ui::button(ui::container(ui::text("✕").size(14)).center())
                                       .width(39)
                                       .height(34)
                                       .padding(0)
                                       .style(close_style)
                                       .on_press(CloseWindow{}))
                         .padding({7, 8});
        auto label = ui::container(ui::text(fmt::format("Нажато: {}", count_)).size(28).color(TEXT))
                         .height(LABEL_HEIGHT)
                         .align_y(ui::Align::Center);
        auto input = ui::text_input("Ваше имя", name_)
                         .on_input([](std::string v) { return ui::Message(NameChanged{std::move(v)}); })
                         .on_submit(Submit{})
                         .size(16)
                         .padding({12, 12})
                         .style(input_style)
                         .id("name");
        // Text and colour test the same condition and must stay in step: a muted prompt for an
        // empty name, an accented greeting otherwise.
        auto greeting = ui::text(name_.empty() ? std::string("Представьтесь") : "Привет, " + name_ + "!")
                            .size(16)
                            .color(name_.empty() ? TEXT_MUTED : ACCENT);
        auto press = ui::button(ui::container(ui::text("Нажать").size(17).weight(ui::Weight::Semibold)).center())
                         .width(BUTTON_WIDTH)
                         .height(BUTTON_HEIGHT)
                         .padding(0)
                         .style(primary)
                         .on_press(Increment{});
        // The fixed-height container around the input keeps the button row at BUTTON_TOP, whatever
        // height the text input would take by itself.
        auto content = ui::column({label, ui::container(input).height(INPUT_HEIGHT),
                                   ui::row({press, greeting}).spacing(18).align_y(ui::Align::Center)})
                           .spacing(GAP)
                           .padding({16, CONTENT_PADDING, 0, CONTENT_PADDING})
                           .width(ui::Fill);
        return ui::container(ui::column({ui::row({title, close}), content}))
            .width(ui::Fill)
            .height(ui::Fill)
            .style(ui::ContainerStyle{.text_color = TEXT, .background = BG_WINDOW, .border = {BORDER, 1, 12}});
    }

    ui::Subscriptions subscription() const override {
        return {ui::Subscription::close_requests("close", CloseWindow{}),
                ui::Subscription::key_presses("tab", [](const ui::KeyEvent& k) -> std::optional<ui::Message> {
                    // Shift is left out of the test because it chooses the direction: Shift+Tab
                    // gives backwards = true. Tab with Ctrl, Alt or the logo key yields no
                    // message, nor does any other key.
                    if (k.key != ui::NamedKey::Tab || k.modifiers.ctrl || k.modifiers.alt || k.modifiers.logo)
                        return std::nullopt;
                    return FocusNext{k.modifiers.shift};
                })};
    }

private:
    int count_ = 0;
    std::string name_;
};

}  // namespace
}  // namespace qm::demo

// The application object comes first, as Qt's font and window work needs it. The counter is
// declared before the program that uses it, so it is destroyed after it.
int main(int argc, char** argv) {
    using namespace qm;
    auto renderer = ui::WindowSettings::Renderer::Auto;
    // Unknown arguments are passed over, and when both options are given the last one wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raster") == 0) renderer = ui::WindowSettings::Renderer::Raster;
        if (std::strcmp(argv[i], "--opengl") == 0) renderer = ui::WindowSettings::Renderer::OpenGl;
    }
    QGuiApplication app(argc, argv);
    // A font failure is reported on stderr, and the demo goes on without stopping.
    if (auto fonts = ui::load_fonts(); !fonts) std::fprintf(stderr, "%s\n", fonts.error().c_str());
    demo::Counter counter;
    ui::ProgramSettings settings;
    settings.window.title = "QuillMarsh Counter";
    settings.window.size = {demo::WINDOW_WIDTH, demo::WINDOW_HEIGHT};
    settings.window.renderer = renderer;
    ui::Program program(counter, settings);
    // Printed before the start task is handed over, so the renderer line precedes the "ready" line
    // of WindowReady.
    demo::say(program.window().gpu() ? "renderer gl" : "renderer raster");
    program.start(ui::Task::window_info([](const ui::WindowInfo& info) { return ui::Message(demo::WindowReady{info}); }));
    return program.exec();
}
