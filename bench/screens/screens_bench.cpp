// The heaviest screen of the root view: the sign-in screen during a sign-in (the busy preloader over it) with
// five toasts, one of them wrapped over three lines, at 1280 × 720 on the raster path. The view is rebuilt
// every frame, as the program loop does; the renderer's caches stay warm between frames.
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "support/fake_ports.hpp"
#include "app/core/launcher.hpp"
#include "assets/pictures.hpp"
#include "ui/render.hpp"

namespace qm::app {
namespace {

constexpr ui::Size kWindow{1280, 720};

struct BusySignIn {
    fake::Ports fakes;
    Launcher s;

    BusySignIn() : s(Launcher::boot(fakes.ports()).first) {
        const assets::LogoHandles logos = assets::LogoHandles::for_scale(1);
        s.logos = LogoHandles{1, logos.large, logos.medium, logos.small};
        s.login_username = "Жора_Steve";
        s.login_password = "secret-42";
        s.login_in_progress = true;
        s.status_message = "Подключаемся к QuillMarsh…";
        s.add_toast("Настройки успешно сохранены", ToastKind::Success);
        s.add_toast("Не удалось открыть /home/player/.quillmarsh/clients/skyward/logs/latest-launch-output.log "
                    "после завершения игры",
                    ToastKind::Error);
        s.add_toast("Введите логин и пароль", ToastKind::Warning);
        s.add_toast("Логи скопированы в буфер обмена", ToastKind::Info);
        s.add_toast("Запуск сборки отменен", ToastKind::Info);
    }
};

BusySignIn& screen() {
    static BusySignIn b;
    return b;
}

void draw_frame(ui::Renderer& renderer, QImage& target) {
    target.fill(Qt::transparent);
    ui::LayoutNode tree = renderer.layout(screen().s.view(), kWindow);
    QPainter p(&target);
    renderer.draw(p, tree);
}

// View, layout and drawing of one frame with warm caches.
void BM_WarmFrame(benchmark::State& state) {
    ui::Renderer renderer;
    QImage target(int(kWindow.width), int(kWindow.height), QImage::Format_ARGB32_Premultiplied);
    draw_frame(renderer, target);
    for (auto _ : state) {
        draw_frame(renderer, target);
        renderer.end_frame();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_WarmFrame)->Unit(benchmark::kMillisecond);

// The same frame with empty caches: the first frame of the screen.
void BM_ColdFrame(benchmark::State& state) {
    QImage target(int(kWindow.width), int(kWindow.height), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ui::Renderer renderer;
        draw_frame(renderer, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ColdFrame)->Unit(benchmark::kMillisecond);

// `Launcher::view` alone: the tree, not laid out.
void BM_ViewOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(screen().s.view());
}
BENCHMARK(BM_ViewOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::app
