// The main of the benchmarks that draw: their pixels come from the raster engine on the offscreen platform
// (which would take OpenGL with a display) with the bundled fonts, as the launcher's software path draws.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "ui/fonts.hpp"

int main(int argc, char** argv) {
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (auto fonts = qm::ui::load_fonts(); !fonts) {
        std::fprintf(stderr, "%s\n", fonts.error().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
