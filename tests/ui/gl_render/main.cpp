// Renders the primitives sheet through the OpenGL paint engine into a PNG. Run by the GL agreement test
// under Xvfb (its own process: the platform plugin is chosen once per process).
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPainter>
#include <cstdio>

#include "../ui_fixture.hpp"
#include "ui/fonts.hpp"
#include "ui/render.hpp"
#include "ui/surface.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 64;
    }
    QGuiApplication app(argc, argv);
    if (auto fonts = qm::ui::load_fonts(); !fonts) {
        std::fprintf(stderr, "%s\n", fonts.error().c_str());
        return 3;
    }
    if (!qm::ui::opengl_available()) {
        std::fprintf(stderr, "no OpenGL context on this display\n");
        return 2;
    }
    qm::ui::Renderer renderer;
    const auto size = qm::ui::testing::SHEET_SIZE;
    const auto tree = renderer.layout(qm::ui::testing::primitives_sheet(), size);
    auto image = qm::ui::render_gl([&](QPainter& p, qm::ui::Size) { renderer.draw(p, tree); }, size);
    if (!image) {
        std::fprintf(stderr, "the OpenGL framebuffer could not be made\n");
        return 2;
    }
    return image->save(QString::fromLocal8Bit(argv[1])) ? 0 : 4;
}
