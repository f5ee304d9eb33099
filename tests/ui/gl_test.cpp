#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/support.hpp"
#include "ui/render.hpp"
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

}  // namespace
}  // namespace qm
