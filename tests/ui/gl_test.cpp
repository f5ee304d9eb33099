#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "support/support.hpp"
#include "ui/render.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && fs::exists(fs::path(dir) / name)) return fs::path(dir) / name;
    return std::nullopt;
}

// An X server of our own on the first free display number from :99.
struct Xvfb {
    std::unique_ptr<test::Process> process;
    std::string display;

    bool start(const fs::path& program) {
        for (int n = 99; n < 160; ++n) {
            const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            auto p = std::make_unique<test::Process>(test::Process::Options{
                .args = {program.string(), ":" + std::to_string(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"}});
            if (test::eventually([&] { return fs::exists(socket) || !p->running(); }) && p->running()) {
                process = std::move(p);
                display = ":" + std::to_string(n);
                return true;
            }
        }
        return false;
    }
    ~Xvfb() {
        if (!process) return;
        process->kill(15);  // lets it remove its lock file and socket
        process->wait(std::chrono::seconds(5));
    }
};

TEST(GlPath, DrawsThePrimitivesSheetLikeTheRasterPath) {
    ui::testing::ensure_app();
    auto xvfb_program = find_program("Xvfb");
    if (!xvfb_program) GTEST_SKIP() << "Xvfb is not installed: the OpenGL path was not compared";
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.start(*xvfb_program)) << "Xvfb did not start";

    test::TempDir dir;
    const fs::path out = dir / "gl.png";
    test::Process render({.args = {QM_UI_GL_RENDER, out.string()},
                          .env = {{"DISPLAY", xvfb.display}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", std::nullopt}}});
    auto code = render.wait(std::chrono::seconds(60));
    ASSERT_EQ(code, 0) << render.err();

    QImage gl(QString::fromStdString(out.string()));
    ASSERT_FALSE(gl.isNull());
    gl.save(QString::fromStdString(std::string(QM_BINARY_DIR) + "/primitives-gl.png"));
    ui::Renderer renderer;
    QImage raster = renderer.render(ui::testing::primitives_sheet(), ui::testing::SHEET_SIZE);

    // Multisampled edges and the GPU's glyph cache differ from the raster engine's exact coverage by a few
    // levels along edges; shapes, colours and text positions must agree.
    ui::testing::expect_similar(gl, raster, 64, 1.0, 0.003);
}

}  // namespace
}  // namespace qm
