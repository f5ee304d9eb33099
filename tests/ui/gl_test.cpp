#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/support.hpp"
#include "ui/render.hpp"
#include "ui/surface.hpp"
#include "ui_fixture.hpp"
#include "support/x_display.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(GlPath, DrawsThePrimitivesSheetLikeTheRasterPath) {
    ui::testing::ensure_app();
    ASSERT_EQ(test::missing_programs({"Xvfb"}), "");
    test::XDisplay xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";

    test::TempDir dir;
    const fs::path out = dir / "gl.png";
    test::Process render({.args = {QM_UI_GL_RENDER, out.string()},
                          .env = {{"DISPLAY", xvfb.name()}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", std::nullopt}}});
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

// The automatic choice keeps OpenGL for graphics devices only: these are GL_RENDERER strings as drivers give
// them. A hardware driver built on LLVM names LLVM too, and must not read as a processor-side one.
TEST(GlPath, TellsProcessorRenderersFromDevices) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 SWRAST", true},
        {"Google SwiftShader", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navy_flounder, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"D3D12 (NVIDIA GeForce RTX 3060)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::is_software_renderer(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace qm
