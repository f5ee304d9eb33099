// Times the pictures the launcher builds once per process, from the embedded bytes (decoding included):
//  - each derived picture cold, with one thread and with the warm-up's threads, median of five;
//  - the real warm-up: when the frosted hero and then everything is ready, from the moment warm_up() returns,
//    and the processor time all threads spent until then;
//  - LogoHandles for a new display scale, which runs inside an update on the GUI thread.
// Goals on this machine (RelWithDebInfo): frosted hero ready within 150 ms of the warm-up's start, everything
// within 300 ms, the logos for a new scale under 5 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <time.h>
#include <vector>

#include "assets/embedded.hpp"
#include "assets/picture_builders.hpp"
#include "assets/pictures.hpp"

namespace {

using namespace qm::assets;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The process's processor time: on a machine shared with other work, the one-thread figure an idle machine
// would show.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
    double wall;
    double cpu;
};

Timing median_ms(const std::function<void()>& work, int runs = 5) {
    std::vector<Timing> times;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        double cpu = cpu_ms();
        work();
        times.push_back({ms_since(start), cpu_ms() - cpu});
    }
    std::sort(times.begin(), times.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    return times[times.size() / 2];
}

QImage decoded(std::span<const std::uint8_t> png) { return decode_or_panic(png, "embedded picture must be a valid image"); }

}  // namespace

int main() {
    const Threads many = Threads::warm_up();
    std::printf("cold builds, decoding included (median of 5)   1 thread (processor time)   %u threads\n", many.count);
    struct Build {
        const char* name;
        std::function<void(Threads)> run;
    };
    const Build builds[] = {
        {"frosted hero 1279 x 720",
         [](Threads t) { build_frosted_handle(decoded(embedded::hero_png()), FROSTED_HERO_BOX, FROSTED_HERO_SIGMA, t); }},
        {"frosted background 1600 x 708",
         [](Threads t) {
             build_frosted_handle(decoded(embedded::background_png()), FROSTED_BACKGROUND_BOX, FROSTED_BACKGROUND_SIGMA, t);
         }},
        {"welcome art 960 x 240", [](Threads t) { build_welcome_art(decoded(embedded::background_png()), t); }},
        {"logo pixels 512 x 512", [](Threads) { premultiplied_pixels(decoded(embedded::logo_png())); }},
        {"server hero handle", [](Threads) { qm::ui::ImageHandle::from_bytes(embedded::server_hero_png()); }},
    };
    for (const auto& b : builds) {
        const Timing one = median_ms([&] { b.run({1}); });
        std::printf("  %-44s %7.1f ms (%6.1f ms) %9.1f ms\n", b.name, one.wall, one.cpu, median_ms([&] { b.run(many); }).wall);
    }

    const auto start = Clock::now();
    const double cpu_start = cpu_ms();
    warm_up();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the warm-up thread takes the first guard
    frosted_hero();
    const double hero_ready = ms_since(start);
    frosted_background();
    welcome_art();
    server_hero();
    LogoHandles::for_scale(1.0f);
    const double all_ready = ms_since(start);
    std::printf("warm-up: frosted hero ready after %.1f ms (goal 150), everything after %.1f ms (goal 300), "
                "%.1f ms of processor time in all threads\n",
                hero_ready, all_ready, cpu_ms() - cpu_start);

    float scale = 1.0f;
    const Timing logos = median_ms([&] { LogoHandles::for_scale(scale += 0.05f); }, 21);
    std::printf("LogoHandles for a new scale: %.2f ms (%.2f ms processor time; median of 21; goal 5)\n", logos.wall, logos.cpu);
    return 0;
}
