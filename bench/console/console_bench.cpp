// The presentation over a full console: 2,000 lines of about 150 bytes of game output (time stamps and tags,
// palette, style and hexadecimal codes, links with query strings, Cyrillic, stack traces), as the core's
// rebuild hands it over. Goal: under 2 ms per call. Beside it, the highlighting of those lines, and one long
// line of ampersands after a link, whose time must grow linearly with its length.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "common/text.hpp"
#include "debug_console/highlighter.hpp"
#include "debug_console/presentation.hpp"

namespace qm::debug_console {
namespace {

constexpr std::size_t kLines = 2000;

// Lines of about 150 bytes, cycling through the shapes a modded server's log shows.
std::string game_log() {
    static const char* const shapes[] = {
        "[12:{:02}:{:02}] [Server thread/INFO]: §aPlayer{} §7joined the game §8(§e{}§8) §rfrom the lobby server, "
        "world loaded in {} ms, spawn chunks ready",
        "[12:{:02}:{:02}] [Render thread/WARN]: Texture atlas minecraft:blocks is {} px wide, over the limit of {} "
        "px; mip level {} dropped for this session",
        "\tat net.minecraft.server.level.ServerLevel.tick(ServerLevel.java:{}) ~[server-{}.jar:?] {{re:mixin}} "
        "#{} frame of the tick, thread Server",
        "[12:{:02}:{:02}] [main/INFO]: &x&f&f&8&8&0&0Добро пожаловать&r на сервер, §lигрок {}§r! Онлайн: {} из {} "
        "(§#55ff55норма§r) tps",
        "[12:{:02}:{:02}] [Worker-{}/DEBUG]: GET https://cdn.example.net/mods/pack.zip?v={}&sig=ab&exp={} -> 200, "
        "{} bytes cached on disk, done",
        "[QuillMarsh] Игровой процесс запущен (PID: {}), аргументов {}, память {} МБ, версия 1.20.1 готова",
    };
    std::string log;
    for (std::size_t i = 0; i < kLines; ++i) {
        if (i) log += '\n';
        const auto n = static_cast<int>(i);
        log += fmt::format(fmt::runtime(shapes[i % std::size(shapes)]), n / 60 % 60, n % 60, n * 7 % 1000,
                           n * 13 % 4096, n % 9, n * 31 % 100000);
    }
    return log;
}

void BM_presentation_2000_lines(benchmark::State& state) {
    const std::string log = game_log();
    for (auto _ : state) {
        auto p = minecraft_presentation(log);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
    state.counters["bytes_per_line"] = static_cast<double>(log.size()) / kLines;
}
BENCHMARK(BM_presentation_2000_lines)->Unit(benchmark::kMicrosecond);

void BM_highlight_2000_lines(benchmark::State& state) {
    const auto p = minecraft_presentation(game_log());
    const auto lines = text::split(p.text, '\n');
    for (auto _ : state) {
        LogHighlighter h(p.spans);
        for (auto line : lines) benchmark::DoNotOptimize(h.highlight_line(line));
    }
}
BENCHMARK(BM_highlight_2000_lines)->Unit(benchmark::kMicrosecond);

void BM_ampersands_after_a_link(benchmark::State& state) {
    const std::string line = "see https://example.net/?" + std::string(static_cast<std::size_t>(state.range(0)), '&');
    for (auto _ : state) benchmark::DoNotOptimize(minecraft_presentation(line));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ampersands_after_a_link)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace
}  // namespace qm::debug_console

BENCHMARK_MAIN();
