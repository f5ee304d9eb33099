// Which bundled font draws each non-ASCII character the launcher's screens show, with fontconfig limited to the
// bundled fonts: the plain symbols Inter lacks come from DejaVu (in the text's colour), only the emoji from
// the colour emoji font.
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "ui/text.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

struct GlyphCase {
    std::string text;
    std::string family;
};
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << '"' << c.text << "\" → " << c.family; }

// The families of the glyph runs that draw the text in the interface font.
std::set<std::string> families_drawing(const std::string& text) {
    QTextLayout layout(QString::fromStdString(text), ui::make_font(ui::DEFAULT_FONT, 16));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::set<std::string> families;
    for (const auto& run : layout.glyphRuns()) families.insert(run.rawFont().familyName().toStdString());
    return families;
}

class Glyphs : public ::testing::TestWithParam<GlyphCase> {
protected:
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
};

TEST_P(Glyphs, ComeFromTheirBundledFont) {
    EXPECT_EQ(families_drawing(GetParam().text), std::set<std::string>{GetParam().family});
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Glyphs,
    ::testing::Values(GlyphCase{"✕", "DejaVu Sans"}, GlyphCase{"⚡", "DejaVu Sans"}, GlyphCase{"ℹ", "DejaVu Sans"},
                      GlyphCase{"⤓", "DejaVu Serif"}, GlyphCase{"🚀", "Noto Color Emoji"},
                      GlyphCase{"📦", "Noto Color Emoji"}, GlyphCase{"🔄", "Noto Color Emoji"}, GlyphCase{"✓", "Inter"},
                      GlyphCase{"⚠", "Inter"}, GlyphCase{"↺", "Inter"}, GlyphCase{"—", "Inter"}, GlyphCase{"→", "Inter"},
                      GlyphCase{"…", "Inter"}, GlyphCase{"•", "Inter"},
                      GlyphCase{"АБВГДЕЗИЙКЛМНОПРСТУЦЧШЯабвгдежзийклмнопрстуфхчшщыьюя", "Inter"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Every family the application can name is one of the bundled fonts (a weight of its own, or a generic name
// that resolves to one of them).
TEST(Fontconfig, KnowsOnlyTheBundledFonts) {
    ui::testing::ensure_app();
    const std::string bundled[] = {"Inter", "JetBrains Mono", "DejaVu Sans", "DejaVu Serif", "Noto Color Emoji"};
    auto is_bundled = [&](const std::string& family) {
        for (const auto& b : bundled)
            if (family == b || family.starts_with(b + " ")) return true;
        return false;
    };
    for (const auto& family : QFontDatabase::families()) {
        const std::string resolved = QRawFont::fromFont(QFont(family)).familyName().toStdString();
        EXPECT_TRUE(is_bundled(family.toStdString()) || is_bundled(resolved)) << family.toStdString() << " → " << resolved;
    }
}

}  // namespace
}  // namespace qm
