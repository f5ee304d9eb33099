// The symbols the launcher's screens draw come from its one font list (Inter, DejaVu Sans, DejaVu Serif,
// Noto Color Emoji): each is drawn by a bundled face with a real glyph, never a fallback box.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <set>
#include <string>

#include "ui/text.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

struct GlyphCase {
    std::string symbol;
    std::string family;  // the face expected to draw it; empty: any bundled one
};
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.symbol; }

// The families of the faces that draw the text, and whether every glyph is a real one.
std::vector<std::pair<std::string, bool>> faces_of(const std::string& text) {
    QTextLayout layout(QString::fromStdString(text), ui::make_font(ui::DEFAULT_FONT, 16));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<std::pair<std::string, bool>> out;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        bool real = true;
        for (quint32 g : run.glyphIndexes()) real = real && g != 0;
        out.emplace_back(run.rawFont().familyName().toStdString(), real);
    }
    return out;
}

class Glyphs : public ::testing::TestWithParam<GlyphCase> {
protected:
    void SetUp() override { ui::testing::ensure_app(); }
};

TEST_P(Glyphs, AreDrawnByABundledFace) {
    const auto& c = GetParam();
    static const std::set<std::string> bundled = {"Inter", "DejaVu Sans", "DejaVu Serif", "Noto Color Emoji"};
    const auto faces = faces_of(c.symbol);
    ASSERT_FALSE(faces.empty());
    for (const auto& [family, real] : faces) {
        EXPECT_TRUE(bundled.count(family)) << c.symbol << " drawn by " << family;
        EXPECT_TRUE(real) << c.symbol << " has a missing glyph in " << family;
        if (!c.family.empty()) {
            EXPECT_EQ(family, c.family) << c.symbol;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Glyphs,
    ::testing::Values(GlyphCase{"⤓", "DejaVu Serif"}, GlyphCase{"✕"}, GlyphCase{"⬇"}, GlyphCase{"📋"},
                      GlyphCase{"📁"}, GlyphCase{"📂"}, GlyphCase{"📦"}, GlyphCase{"🚀"}, GlyphCase{"🔄"},
                      GlyphCase{"●"}, GlyphCase{"○"}, GlyphCase{"⚠"}, GlyphCase{"⚡"}, GlyphCase{"ℹ"},
                      GlyphCase{"↺"}, GlyphCase{"—"}, GlyphCase{"→"}, GlyphCase{"←"}, GlyphCase{"✓"},
                      GlyphCase{"…"}, GlyphCase{"«"}, GlyphCase{"»"}, GlyphCase{"·"}, GlyphCase{"–"}),
    [](const auto& info) { return "symbol_" + std::to_string(info.index); });

TEST(GlyphFaces, TheToBottomLabelTakesItsArrowFromTheSerifAndItsWordFromInter) {
    ui::testing::ensure_app();
    const auto faces = faces_of("⤓ Вниз");
    std::set<std::string> families;
    for (const auto& [family, real] : faces) families.insert(family);
    EXPECT_TRUE(families.count("DejaVu Serif"));
    EXPECT_TRUE(families.count("Inter"));
}

}  // namespace
}  // namespace qm
