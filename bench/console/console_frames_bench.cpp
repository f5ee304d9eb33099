// The debug console's frames at 1280 × 720 on the raster path, over the core's real `update`, its real views
// and the game's own presentation of colour codes:
//   - a flood: 10,000 game lines within one second of simulated time, in batches of the game-line channel's
//     capacity (the most the pipeline has queued when the loop drains it), with the console open and a console
//     tick every 100 ms. Each drained batch is timed as the loop spends it: the updates, the view,
//     `ui::Interface::rebuild` (layout, state, the log view's scroll step) and one draw. The maximum and the
//     99th percentile over all batches are printed. Goal: every batch under 16.7 ms. Once following the newest
//     line, once scrolled up (the keep-place correction and its trim measurement at every tick). Beside the
//     wall times (the goal's), the same figures of the process's processor time (`cpu_`), which a loaded
//     machine inflates less;
//   - a steady console of 2,000 highlighted lines, following, warm caches: view, layout and draw under 4 ms;
//   - beside it, the same lines laid out afresh every frame by a naive view (one QTextLayout over the whole
//     text with a format per piece, no per-line cache), and the ratio of the two.
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <fmt/format.h>

#include "support/fake_ports.hpp"
#include "app/core/launcher.hpp"
#include "common/text.hpp"
#include "debug_console/highlighter.hpp"
#include "runner/game_output.hpp"
#include "ui/interface.hpp"

namespace qm::app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr ui::Size kWindow{1280, 720};
const auto kNow = ui::Clock::time_point{} + std::chrono::hours(1);
constexpr int kFloodLines = 10000;
constexpr int kBatch = int(runner::kGameLineCapacity);
constexpr int kBatchesPerTick = 100 / (1000 * kBatch / kFloodLines);  // a tick every 100 ms of the second

// Game output of the shapes a modded server prints: levels, tags, colour codes, stack traces, Cyrillic.
std::string game_line(int i) {
    static const char* const shapes[] = {
        "[12:{:02}:{:02}] [Server thread/INFO]: §aPlayer{} §7joined the game §8(§e{}§8) §rfrom the lobby",
        "[12:{:02}:{:02}] [Render thread/WARN]: Texture atlas is {} px wide, over the limit of {} px",
        "\tat net.minecraft.server.level.ServerLevel.tick(ServerLevel.java:{}) ~[server-{}.jar:?]",
        "[12:{:02}:{:02}] [main/INFO]: &x&f&f&8&8&0&0Добро пожаловать&r, §lигрок {}§r! Онлайн: {}",
        "[12:{:02}:{:02}] [main/ERROR]: §cFailed to load chunk {} in region r.{}.mca",
    };
    return fmt::format(fmt::runtime(shapes[i % std::size(shapes)]), i / 60 % 60, i % 60, i * 7 % 1000, i * 13 % 4096);
}

struct Console {
    fake::Ports fakes;
    MinecraftPresenter presenter;
    Launcher s;
    ui::Interface ui;
    QImage target{int(kWindow.width), int(kWindow.height), QImage::Format_ARGB32_Premultiplied};

    Console() : s(boot()) {
        s.profile = api::Profile{.id = "p-1", .name = "Steve"};
        s.config.debug_mode = true;
        s.launch_attempt = 1;
        s.launch_attempt_open = true;
        (void)s.update(Message(msg::LaunchPipelineEvent{{runner::LaunchEvent::Started{"Skyward", "skyward", 4242}}, 1}));
        (void)s.update(Message(msg::OpenDebugConsole{}));
        frame();
    }
    Launcher boot() {
        auto p = fakes.ports();
        return Launcher::boot(ports::Ports{p.clock, p.settings, p.sessions, p.server_settings, p.tray, p.shell, p.game,
                                           p.system, p.recent_servers, p.pictures, presenter})
            .first;
    }
    void line(int i) {
        (void)s.update(Message(msg::LaunchPipelineEvent{{runner::LaunchEvent::GameOutput{game_line(i)}}, 1}));
    }
    // What the loop does after a drained batch: the view built and laid out once, the window drawn.
    void frame() {
        ui.rebuild(s.view(), kWindow);
        target.fill(Qt::transparent);
        QPainter p(&target);
        ui.draw(p, kNow);
        p.end();
        ui.renderer().end_frame();
    }
    // The reader scrolls a few wheel lines up from the newest line, as a player who reads back does.
    void scroll_up() {
        const ui::Interface::Outcome out = ui.on_event(ui::WheelScrolled{{640, 400}, {0, 4}}, nullptr, kNow);
        for (const ui::Message& m : out.messages)
            if (const Message* core = m.get<Message>()) (void)s.update(*core);
        frame();
    }
};

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The processor time of the whole process (Qt's raster helpers included), in milliseconds: on a loaded
// machine the wall time of a batch also counts the time other programs had the processor.
double process_cpu_millis() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void report(benchmark::State& state, std::vector<double> batches, std::vector<double> cpu) {
    auto put = [&](std::vector<double>& v, const std::string& prefix) {
        std::sort(v.begin(), v.end());
        state.counters[prefix + "max_ms"] = v.back();
        state.counters[prefix + "p99_ms"] = v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.99))];
        state.counters[prefix + "median_ms"] = v[v.size() / 2];
    };
    state.counters["batches"] = double(batches.size());
    put(batches, "");
    put(cpu, "cpu_");
}

// One iteration is the whole flood; each batch is timed on its own. The argument: 1 following, 0 scrolled up.
void BM_Flood(benchmark::State& state) {
    const bool following = state.range(0) != 0;
    std::vector<double> batches, cpu;
    for (auto _ : state) {
        state.PauseTiming();
        Console c;
        for (int i = 0; i < 400; ++i) c.line(i);  // something to read back in
        (void)c.s.update(Message(msg::DebugLogTimerTick{}));
        c.frame();
        if (!following) c.scroll_up();
        if (following != c.s.debug_auto_scroll) state.SkipWithError("the console does not follow as asked");
        state.ResumeTiming();
        for (int b = 0; b < kFloodLines / kBatch; ++b) {
            const auto start = Clock::now();
            const double cpu_start = process_cpu_millis();
            for (int i = 0; i < kBatch; ++i) c.line(b * kBatch + i);
            if (b % kBatchesPerTick == kBatchesPerTick - 1) (void)c.s.update(Message(msg::DebugLogTimerTick{}));
            c.frame();
            batches.push_back(millis(Clock::now() - start));
            cpu.push_back(process_cpu_millis() - cpu_start);
        }
        benchmark::DoNotOptimize(c.target.constBits());
    }
    if (!state.error_occurred()) report(state, std::move(batches), std::move(cpu));
}
BENCHMARK(BM_Flood)->ArgName("following")->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);

Console& steady() {
    static Console& c = [] () -> Console& {
        auto* made = new Console;  // kept to the end of the process, like the toolkit's application
        for (int i = 0; i < 2300; ++i) made->line(i);
        (void)made->s.update(Message(msg::DebugLogTimerTick{}));
        made->frame();
        return *made;
    }();
    return c;
}

// A frame of the open console over 2,000 highlighted lines that do not change: view, layout and draw.
void BM_SteadyFollowing(benchmark::State& state) {
    Console& c = steady();
    c.frame();
    for (auto _ : state) {
        c.frame();
        benchmark::DoNotOptimize(c.target.constBits());
    }
    state.counters["lines"] = double(c.s.debug_log.lines.size());
}
BENCHMARK(BM_SteadyFollowing)->Unit(benchmark::kMillisecond);

// The naive view: the whole presented text in one QTextLayout with a format per highlighted piece, wrapped at
// the log's width and laid out again every frame, drawn where the 560-px log area shows its last lines.
void BM_NaiveFollowing(benchmark::State& state) {
    const Console& c = steady();
    const std::string text = c.s.debug_log.content.text();
    const QString whole = QString::fromStdString(text);
    debug_console::LogHighlighter highlighter(c.s.debug_log.spans);
    QList<QTextLayout::FormatRange> formats;
    std::size_t line_start = 0;
    int utf16_start = 0;
    for (std::string_view line : text::split(text, '\n')) {
        for (const auto& piece : highlighter.highlight_line(line)) {
            const auto f = debug_console::format(piece.style, piece.tone);
            QTextCharFormat cf;
            cf.setForeground(QColor::fromRgbF(f.color.r, f.color.g, f.color.b, f.color.a));
            if (f.font) cf.setFontWeight(f.font->weight == ui::Weight::Bold ? QFont::Bold : QFont::Normal);
            const int from = utf16_start + int(QString::fromUtf8(line.data(), qsizetype(piece.start)).size());
            const int length = int(QString::fromUtf8(line.data() + piece.start, qsizetype(piece.end - piece.start)).size());
            formats.push_back({from, length, cf});
        }
        line_start += line.size() + 1;
        utf16_start += int(QString::fromUtf8(line.data(), qsizetype(line.size())).size()) + 1;
    }
    QFont font(QString::fromUtf8(ui::MONOSPACE_FAMILY.data(), qsizetype(ui::MONOSPACE_FAMILY.size())));
    font.setPixelSize(12);
    QImage target(int(kWindow.width), int(kWindow.height), QImage::Format_ARGB32_Premultiplied);
    constexpr qreal kWidth = 1100, kShown = 560, kLineHeight = 17.4;
    for (auto _ : state) {
        QTextLayout layout(whole, font);
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(kWidth);
            l.setPosition({0, y});
            y += kLineHeight;
        }
        layout.endLayout();
        target.fill(Qt::transparent);
        QPainter p(&target);
        p.setClipRect(QRectF(90, 80, kWidth, kShown));
        layout.draw(&p, {90, 80 + kShown - y});
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_NaiveFollowing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::app
