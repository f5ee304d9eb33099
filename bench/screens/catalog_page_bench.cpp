// The server catalogue at 1280 × 720 on the raster path, drawn in the content panel where the signed-in shell
// puts its pages (over the shell's background): fifty servers, half of them with a downloaded picture and half
// with the embedded one, a category mark on every row and a running game; against the same page with five
// servers, in the same run. The view is rebuilt and laid out every frame, as the program loop does; the
// renderer's caches stay warm between frames. Goals: a frame under 4 ms, fifty servers at most 1.5 × five, and
// a frame that scrolls the list by one wheel line also under 4 ms. The view alone, the view with its layout, and
// the drawing alone are timed too, to show where a frame's time goes.
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "support/content_panel.hpp"
#include "support/fake_ports.hpp"
#include "app/core/launcher.hpp"
#include "assets/pictures.hpp"
#include "ui/interface.hpp"

namespace qm::app {
namespace {

constexpr ui::Size kWindow{1280, 720};
const auto kNow = ui::Clock::time_point{} + std::chrono::hours(1);

struct Catalogue {
    fake::Ports fakes;
    Launcher s;

    explicit Catalogue(int count) : s(Launcher::boot(fakes.ports()).first) {
        static constexpr std::array<std::string_view, 5> kNames{"SkyTech", "Выживание", "Arcane Magic", "SkyBlock", "Realm"};
        s.profile = api::Profile{.id = "p-1", .name = "Steve"};
        s.current_tab = Tab::Servers;
        for (int i = 0; i < count; ++i) {
            ServerDisplay row{.slug = fmt::format("s{}", i),
                              .name = fmt::format("{} {:02}", kNames[std::size_t(i) % kNames.size()], i),
                              .eyebrow = "Сезон 3",
                              .minecraft_version = "1.20.1",
                              .summary = "Индустриальная сборка с автоматизацией, магией и космосом",
                              .hero_image_url = fmt::format("https://cdn.quillmarsh.test/{}.png", i),
                              .status = "ONLINE",
                              .online_players = 40 + i,
                              .max_players = 200,
                              .online = i % 4 != 3};
            if (i % 2 == 0) s.content_images[*row.hero_image_url] = assets::hero();
            s.servers.push_back(std::move(row));
        }
        s.running_game = RunningGame{.server_name = s.servers[1].name, .pid = 4242};
    }

    // The page in the content panel, as the shell frames it.
    ui::Element frame() const { return test::in_content_panel(s.view_servers_list()); }
};

Catalogue& catalogue(int count) {
    static Catalogue five(5), fifty(50);
    return count == 5 ? five : fifty;
}

// Draws the frame laid out last.
void draw_only(ui::Interface& ui, QImage& target) {
    target.fill(Qt::transparent);
    QPainter p(&target);
    ui.draw(p, kNow);
    p.end();
    ui.renderer().end_frame();
}

void draw_frame(ui::Interface& ui, const Catalogue& c, QImage& target) {
    ui.rebuild(c.frame(), kWindow);
    draw_only(ui, target);
}

// View, layout and drawing of one frame with warm caches; the argument is the number of servers.
void BM_WarmFrame(benchmark::State& state) {
    const Catalogue& c = catalogue(int(state.range(0)));
    ui::Interface ui;
    QImage target(int(kWindow.width), int(kWindow.height), QImage::Format_ARGB32_Premultiplied);
    draw_frame(ui, c, target);
    for (auto _ : state) {
        draw_frame(ui, c, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_WarmFrame)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// The parts of a warm frame, to see where a frame's time goes: building the view alone, and building it and
// laying it out (with the kept state matched to it).
void BM_ViewOnly(benchmark::State& state) {
    const Catalogue& c = catalogue(int(state.range(0)));
    for (auto _ : state) {
        ui::Element e = c.frame();
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ViewOnly)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ViewAndLayout(benchmark::State& state) {
    const Catalogue& c = catalogue(int(state.range(0)));
    ui::Interface ui;
    ui.rebuild(c.frame(), kWindow);
    for (auto _ : state) {
        ui.rebuild(c.frame(), kWindow);
        ui.renderer().end_frame();
        benchmark::DoNotOptimize(ui.layout());
    }
}
BENCHMARK(BM_ViewAndLayout)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// Drawing alone, the layout kept from one rebuild.
void BM_DrawOnly(benchmark::State& state) {
    const Catalogue& c = catalogue(int(state.range(0)));
    ui::Interface ui;
    QImage target(int(kWindow.width), int(kWindow.height), QImage::Format_ARGB32_Premultiplied);
    draw_frame(ui, c, target);
    for (auto _ : state) {
        draw_only(ui, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawOnly)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// Fifty servers, the list scrolled by one wheel line before every frame (back up at the end, down again).
void BM_ScrollFrame(benchmark::State& state) {
    const Catalogue& c = catalogue(50);
    ui::Interface ui;
    QImage target(int(kWindow.width), int(kWindow.height), QImage::Format_ARGB32_Premultiplied);
    draw_frame(ui, c, target);
    const ui::Point over_list{700, 500};
    (void)ui.on_event(ui::MouseMoved{over_list}, nullptr, kNow);
    int step = 0;
    float direction = -1;
    for (auto _ : state) {
        if (++step % 400 == 0) direction = -direction;
        (void)ui.on_event(ui::WheelScrolled{over_list, {0, direction}}, nullptr, kNow);
        draw_frame(ui, c, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

// The first frame of the page, every cache empty.
void BM_ColdFrame(benchmark::State& state) {
    const Catalogue& c = catalogue(50);
    QImage target(int(kWindow.width), int(kWindow.height), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ui::Interface ui;
        draw_frame(ui, c, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ColdFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::app
