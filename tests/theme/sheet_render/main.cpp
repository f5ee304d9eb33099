// Renders the theme's style sheet to a PNG: the explicit command that makes the golden image
// (`qm_theme_sheet_render tests/theme/data/style_sheet.png`), to be looked at before it is committed.
#include <QImage>
#include <cstdio>

#include "../style_sheet.hpp"
#include "ui/render.hpp"
#include "ui_fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 64;
    }
    qm::ui::testing::ensure_app();
    qm::ui::Renderer renderer;
    const QImage sheet = renderer.render(qm::theme::testing::style_sheet(), qm::theme::testing::SHEET_SIZE);
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
