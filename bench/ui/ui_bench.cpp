// One frame of a screen like the signed-in shell: background picture, a glass sidebar of navigation buttons
// with icons, a grid of server cards (picture, texts, status, play button with a shadow), and a top bar.
// The view is rebuilt every frame, as the application does; the renderer's caches stay warm between frames.
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "ui/element.hpp"
#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {
namespace {

// Builds a fixed mock screen with the UI toolkit and times it in three ways: a whole frame with a
// kept renderer, a whole frame with a new renderer, and the view with its layout but no drawing.
// All three call view(), which stacks the background, the panels from sidebar() and content(), and
// a top bar. The pictures and the icon come from assets(), the one piece of state the benchmarks
// share. In each pass the tree from layout() is what draw() takes, so layout has to come first.
constexpr Size WINDOW{1280, 720};
// Colour channels are fractions of 1, not bytes: 0.937 here is about 239 of 255.
constexpr Color TEXT = Color::rgb(0.937f, 0.973f, 0.988f);
constexpr Color TEXT_SECONDARY = Color::rgb(0.561f, 0.663f, 0.722f);
constexpr Color ACCENT = Color::rgb(0.22f, 0.741f, 0.973f);
constexpr Color CYAN = Color::rgb(0.0f, 0.88f, 1.0f);
constexpr Color BG_WINDOW = Color::rgb(0.008f, 0.039f, 0.063f);
constexpr Color BG_CARD = Color::rgb(0.027f, 0.098f, 0.145f);
constexpr Color BORDER = Color::rgb(0.09f, 0.22f, 0.294f);
constexpr Color SUCCESS = Color::rgb(0.141f, 0.875f, 0.753f);

struct Assets {
    ImageHandle background;
    ImageHandle hero;
    SvgHandle icon;
};

// The handles are made on the first call and kept for the whole run, so every frame of every
// benchmark refers to the same pictures and icon, and making them is not repeated per frame.
const Assets& assets() {
    static const Assets a = [] {
        QImage bg(1280, 720, QImage::Format_ARGB32_Premultiplied);
        QImage hero(320, 180, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, and the fill over the whole rectangle gives each
        // one a value. The painter lives for one pass of the loop, so it has finished with the
        // image before a handle is made from it.
        for (QImage* img : {&bg, &hero}) {
            QPainter p(img);
            // The gradient runs from corner to corner of the image being filled, so both sizes
            // show the full colour range.
            QLinearGradient g(0, 0, img->width(), img->height());
            g.setColorAt(0, QColor(10, 40, 70));
            g.setColorAt(1, QColor(60, 20, 90));
            p.fillRect(img->rect(), g);
        }
        // The outline is stroked in black and gets its visible colour from the tint set in
        // sidebar(). Shown at 18 instead of its 24 units, the stroke of 2 comes out 1.5 wide.
        auto icon = SvgHandle::from_bytes(
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000" stroke-width="2">)"
            R"(<path d="M3 12l9-8 9 8M5 10v10h14V10"/></svg>)");
        return Assets{ImageHandle::from_image(bg), ImageHandle::from_image(hero), *icon};
    }();
    return a;
}

// The style shared by the sidebar and the content panel. Its gradient stops have alphas of 0.76 to
// 0.87, so the background picture shows through and has to be blended under both panels.
ContainerStyle glass() {
    return {.text_color = TEXT,
            .background = Gradient::vertical({{0, Color::rgba(0.04f, 0.1f, 0.17f, 0.76f)},
                                              {0.48f, Color::rgba(0.015f, 0.065f, 0.095f, 0.87f)},
                                              {1, Color::rgba(0.015f, 0.05f, 0.065f, 0.87f)}}),
            .border = {Color::rgba(0.15f, 0.75f, 0.92f, 0.8f), 1, 16},
            .shadow = {Color::black().with_alpha(0.3f), {0, 4}, 14}};
}

// Passed to the button as a function and asked for a style by status, unlike glass(), which is a
// finished value. Only the hovered status gets a fill; the border is transparent but still carries
// the corner radius of 9.
ButtonStyle nav_style(const Theme&, ButtonStatus s) {
    return {.background = s == ButtonStatus::Hovered ? Background(Color::rgba(0.2f, 0.65f, 0.8f, 0.12f)) : Background{},
            .text_color = TEXT,
            .border = {Color::transparent(), 1, 9}};
}

// The disabled status changes the fill alone, to 40 % alpha; text, radius and shadow are the same
// for every status.
ButtonStyle play_style(const Theme&, ButtonStatus s) {
    return {.background = s == ButtonStatus::Disabled ? ACCENT.with_alpha(0.4f) : ACCENT,
            .text_color = Color::rgb(0.004f, 0.075f, 0.133f),
            .border = {.radius = 8},
            .shadow = {ACCENT.with_alpha(0.3f), {0, 2}, 8}};
}

Element sidebar() {
    std::vector<Element> items;
    const char* names[] = {"Главная", "Серверы", "Новости", "Настройки", "Консоль", "Профиль", "Помощь", "Выход"};
    // The bound has to match the number of names. Entry 1 gets the cyan icon, as the current page
    // would, and each button sends its index as its message.
    for (int i = 0; i < 8; ++i)
        items.push_back(ui::button(ui::row({ui::svg(assets().icon).width(18).height(18).tint(i == 1 ? CYAN : TEXT_SECONDARY),
                                            ui::text(names[i]).size(14)})
                                       .spacing(10)
                                       .align_y(Align::Center))
                            .width(Fill)
                            .padding({10, 12})
                            .style(nav_style)
                            .on_press(i));
    return ui::container(ui::column({ui::row({ui::text("Quill").size(22).weight(Weight::Semibold),
                                              ui::text("Marsh").size(22).weight(Weight::Semibold).color(CYAN)}),
                                     ui::space(Shrink, 18), ui::column(std::move(items)).spacing(4)}))
        .width(246)
        .height(Fill)
        .padding(18)
        .style(glass());
}

// The index varies the texts: card 0 shows 10 players and number 1, card 11 shows 10 + 11 × 7 = 87
// players and number 12.
Element server_card(int i) {
    // A square of 8 with a radius of 4 comes out as a round status dot.
    auto status = ui::row({ui::container(ui::space(8, 8)).style(ContainerStyle{.background = SUCCESS, .border = {.radius = 4}}),
                           ui::text(fmt::format("{} игроков", 10 + i * 7)).size(12).color(TEXT_SECONDARY)})
                      .spacing(6)
                      .align_y(Align::Center);
    std::vector<Element> tags;
    for (const char* tag : {"1.20.1", "моды", "PvE"})
        tags.push_back(ui::container(ui::text(tag).size(11)).padding({2, 6}).style(
            ContainerStyle{.background = ACCENT.with_alpha(0.18f), .border = {ACCENT, 1, 6}}));
    // The picture rounds only its top corners, by the same 10 as the card's border, so that it
    // follows the card's outline. Cards whose index divides by 3 (0, 3, 6 and 9) get no press
    // message; the other eight send their index.
    return ui::container(
               ui::column({ui::image(assets().hero).width(Fill).height(44).fit(ContentFit::Cover).radius({10, 10, 0, 0}),
                           ui::column({ui::text(fmt::format("Сервер №{}", i + 1)).size(16).weight(Weight::Semibold),
                                       std::move(status), ui::row(std::move(tags)).spacing(4),
                                       ui::text("Выживание с друзьями и честная экономика.")
                                           .size(12)
                                           .color(TEXT_SECONDARY)
                                           .width(Fill),
                                       ui::row({ui::horizontal_space(),
                                                ui::button(ui::text("Играть").size(13).weight(Weight::Semibold))
                                                    .padding({6, 16})
                                                    .style(play_style)
                                                    .on_press_maybe(i % 3 ? std::optional<Message>(i) : std::nullopt)})})
                               .spacing(4)
                               .padding({6, 10})}))
        .width(Fill)
        .style(ContainerStyle{.text_color = TEXT,
                              .background = BG_CARD.with_alpha(0.92f),
                              .border = {BORDER, 1, 10},
                              .shadow = {Color::black().with_alpha(0.4f), {0, 4}, 12}});
}

Element content() {
    std::vector<Element> rows;
    // Three rows of four cards; r * 4 + c numbers them from 0 to 11 without gaps.
    for (int r = 0; r < 3; ++r) {
        std::vector<Element> cards;
        for (int c = 0; c < 4; ++c) cards.push_back(server_card(r * 4 + c));
        rows.push_back(ui::row(std::move(cards)).spacing(10));
    }
    return ui::container(ui::column({ui::text("Серверы").size(24).weight(Weight::Semibold),
                                     ui::text("Выберите сервер и нажмите «Играть»").size(14).color(TEXT_SECONDARY),
                                     ui::column(std::move(rows)).spacing(10)})
                             .spacing(10))
        .width(Fill)
        .height(Fill)
        .padding(18)
        .style(glass());
}

Element view() {
    Element topbar = ui::container(ui::row({ui::horizontal_space(), ui::text("Игрок").size(14),
                                            ui::container(ui::text("—").size(14)).padding({6, 12}).style(
                                                ContainerStyle{.background = Color::rgba(0.012f, 0.055f, 0.094f, 0.88f),
                                                               .border = {Color::rgba(0.35f, 0.62f, 0.73f, 0.7f), 1, 12}})})
                                       .spacing(12)
                                       .align_y(Align::Center))
                         .width(Fill)
                         .padding({28, 32, 0, 32});
    // Later entries of the stack lie over earlier ones, so the picture comes first. The top
    // padding of 84 keeps the panels clear of the top bar, which is a separate layer. Across, 1280
    // less 32 on both sides leaves 1216; the sidebar's 246 and the gap of 16 leave 954 for the
    // content panel.
    Element shell = ui::stack({ui::image(assets().background).width(Fill).height(Fill).fit(ContentFit::Cover),
                               ui::container(ui::row({sidebar(), content()}).spacing(16)).padding({84, 32, 32, 32}),
                               std::move(topbar)});
    return ui::container(std::move(shell))
        .width(Fill)
        .height(Fill)
        .style(ContainerStyle{.text_color = TEXT,
                              .background = BG_WINDOW,
                              .border = {BORDER, 1, 12},
                              .shadow = {Color::black().with_alpha(0.5f), {0, 6}, 20}});
}

// Counts the node and everything below it. A node without an element adds nothing itself, but its
// children are still visited.
std::size_t count(const LayoutNode& n) {
    std::size_t c = n.element ? 1 : 0;
    for (const auto& child : n.children) c += count(child);
    return c;
}

// Build the view, lay it out and draw it into the window-sized image, as one frame does.
void BM_Frame(benchmark::State& state) {
    // Declared outside the loop so that its caches carry over; the first iteration fills them and
    // later ones reuse them.
    Renderer renderer;
    QImage target(int(WINDOW.width), int(WINDOW.height), QImage::Format_ARGB32_Premultiplied);
    std::size_t elements = 0;
    for (auto _ : state) {
        // The image is reused, and translucent parts blend with what is already there, so the
        // previous frame has to be cleared first.
        target.fill(Qt::transparent);
        LayoutNode tree = renderer.layout(view(), WINDOW);
        {
            // The inner block ends the painter before the frame is closed and the pixels are read.
            QPainter p(&target);
            renderer.draw(p, tree);
        }
        renderer.end_frame();
        // The walk over the tree is inside the timed loop and so part of the measured frame. The
        // view is the same each time, so the last count stands for all of them.
        elements = count(tree);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["elements"] = double(elements);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

// The same frame with empty caches: the first frame of a screen.
void BM_FirstFrame(benchmark::State& state) {
    QImage target(int(WINDOW.width), int(WINDOW.height), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new renderer per iteration is what empties the caches, so its construction and
        // destruction are timed too. The handles in assets() outlive it and are not made again.
        Renderer renderer;
        target.fill(Qt::transparent);
        LayoutNode tree = renderer.layout(view(), WINDOW);
        // Declared last and therefore destroyed first, so painting ends before the tree and the
        // renderer go away.
        QPainter p(&target);
        renderer.draw(p, tree);
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// Covers building the view as well as laying it out, with the renderer kept between iterations.
// Set against BM_Frame, the difference is roughly the cost of clearing, drawing and counting.
void BM_LayoutOnly(benchmark::State& state) {
    Renderer renderer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.layout(view(), WINDOW));
        renderer.end_frame();
    }
}
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::ui
