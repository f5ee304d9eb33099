// Full-window renders of the real view against their golden images, and the pixels the screens promise.
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

#include "screens.hpp"
#include "theme/palette.hpp"
#include "ui_fixture.hpp"

namespace qm::screens {
namespace {

int byte(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
std::string str(QRgb p) { return fmt::format("({}, {}, {})", qRed(p), qGreen(p), qBlue(p)); }

void expect_colour(const QImage& image, int x, int y, ui::Color want, int tolerance, const std::string& what) {
    const QRgb p = image.pixel(x, y);
    EXPECT_LE(std::abs(qRed(p) - byte(want.r)), tolerance) << what << " at " << x << "," << y << ": " << str(p);
    EXPECT_LE(std::abs(qGreen(p) - byte(want.g)), tolerance) << what << " at " << x << "," << y << ": " << str(p);
    EXPECT_LE(std::abs(qBlue(p) - byte(want.b)), tolerance) << what << " at " << x << "," << y << ": " << str(p);
}

// A translucent colour composited over a pixel.
ui::Color over(ui::Color top, QRgb below) {
    auto mix = [&](float a, int b) { return a * top.a + float(b) / 255 * (1 - top.a); };
    return ui::Color::rgb(mix(top.r, qRed(below)), mix(top.g, qGreen(below)), mix(top.b, qBlue(below)));
}

bool near(QRgb p, ui::Color c, int tolerance) {
    return std::abs(qRed(p) - byte(c.r)) <= tolerance && std::abs(qGreen(p) - byte(c.g)) <= tolerance &&
           std::abs(qBlue(p) - byte(c.b)) <= tolerance;
}

// The longest run of pixels of that colour on one row between x0 and x1.
int run_of(const QImage& image, int y, int x0, int x1, ui::Color c) {
    int best = 0, run = 0;
    for (int x = x0; x < x1; ++x) {
        run = near(image.pixel(x, y), c, 6) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

QImage render_state(const std::string& name) {
    for (const auto& state : golden_states())
        if (state.name == name) return render_golden(state);
    ADD_FAILURE() << "no golden state " << name;
    return {};
}

class Golden : public ::testing::TestWithParam<GoldenState> {};

TEST_P(Golden, MatchesItsImage) {
    const std::string path = std::string(QM_TEST_DATA) + "/" + GetParam().name + ".png";
    QImage golden(QString::fromStdString(path));
    ASSERT_FALSE(golden.isNull()) << path << " is missing: render it with qm_screens_render and look at it";
    ui::testing::expect_similar(render_golden(GetParam()), golden.convertToFormat(QImage::Format_ARGB32), 40, 0.5, 0.002);
}

INSTANTIATE_TEST_SUITE_P(Screens, Golden, ::testing::ValuesIn(golden_states()),
                         [](const ::testing::TestParamInfo<GoldenState>& info) { return info.param.name; });

TEST(Pixels, CloseSegmentTurnsRedWithAWhiteGlyph) {
    // The close segment spans x 1208..1247 and y 29..63 on the sign-in screen; away from its glyph it is flat.
    const QImage hovered = render_state("controls_close_hovered"), pressed = render_state("controls_close_pressed");
    expect_colour(hovered, 1240, 46, ui::Color::rgb(0.86f, 0.15f, 0.15f), 1, "hovered");
    expect_colour(pressed, 1240, 46, ui::Color::rgb(0.7f, 0.1f, 0.1f), 1, "pressed");
    int brightest = 0;
    for (int x = 1220; x < 1236; ++x)
        for (int y = 40; y < 52; ++y) brightest = std::max(brightest, qBlue(hovered.pixel(x, y)));
    EXPECT_GE(brightest, 250) << "the glyph is white on the hovered segment";
}

TEST(Pixels, ToastCardBorderAndFill) {
    Screen splash;
    splash.state().restoring_session = true;
    splash.rebuild();
    const QImage beneath = splash.render();
    splash.state().add_toast("Готово", app::ToastKind::Success);
    splash.rebuild();
    const QImage image = splash.render();
    // The card is 900..1260 wide from y 44; the middle of its top edge shows the kind's colour.
    expect_colour(image, 1080, 44, theme::SUCCESS, 40, "border");
    expect_colour(image, 1150, 56, over(ui::Color::rgba(0.024f, 0.09f, 0.141f, 0.96f), beneath.pixel(1150, 56)), 1, "fill");
}

// Pixels of a row at least half covered by the colour over the background's blue: the width of a bar's fill
// with its antialiased ends counted where they cross 50 %.
int half_covered(const QImage& image, int y, int x0, int x1, ui::Color fill, int background_blue) {
    const int threshold = (byte(fill.b) + background_blue) / 2;
    int count = 0;
    for (int x = x0; x < x1; ++x) count += qBlue(image.pixel(x, y)) >= threshold ? 1 : 0;
    return count;
}

TEST(Pixels, LaunchBarRunFollowsTheProgress) {
    int track_blue = -1;
    for (auto [progress, want] : {std::pair{0.0f, 4}, std::pair{0.5f, 180}, std::pair{1.0f, 360}}) {
        Screen s;
        s.state().launching = true;
        s.state().launch_progress = progress;
        s.rebuild();
        const QImage image = s.render();
        auto tracks = find_all(s.layout(), [](const ui::LayoutNode& n) { return n.bounds.width == 360 && n.bounds.height == 6; });
        ASSERT_FALSE(tracks.empty());
        const ui::Rect t = tracks.front()->bounds;
        const int row = int(t.y + 3);
        if (track_blue < 0) track_blue = qBlue(image.pixel(int(t.right()) - 3, row));  // the empty track at progress 0
        EXPECT_NEAR(half_covered(image, row, int(t.x), int(t.right()), theme::ACCENT, track_blue), want, 1)
            << "progress " << progress;
    }
}

TEST(Pixels, MigrationBarIsHalfFilledAtHalfWay) {
    Screen s;
    s.state().migrating = true;
    s.state().migration_progress = migration::Progress{.current_file = "a.jar", .fraction = 0.5f};
    s.rebuild();
    const QImage image = s.render();
    auto bars = find_all(s.layout(), [](const ui::LayoutNode& n) { return n.bounds.width == 480 && n.bounds.height == 10; });
    ASSERT_FALSE(bars.empty());
    const ui::Rect b = bars.front()->bounds;
    EXPECT_NEAR(run_of(image, int(b.y + 5), int(b.x), int(b.right()), theme::ACCENT), 240, 1);
}

TEST(Pixels, BusyPreloaderLineAndDisabledButton) {
    const QImage image = render_state("sign_in_busy");
    for (int y = 0; y < 3; ++y) expect_colour(image, 640, y, theme::ACCENT, 2, "accent line");
    // The glow lies below the line and lightens what is beneath.
    const QImage plain = render_state("sign_in_empty");
    EXPECT_GT(qBlue(image.pixel(640, 4)), qBlue(plain.pixel(640, 4)));
    // The sign-in button (100..428, 516..566) away from its label.
    expect_colour(image, 110, 541, ui::Color::rgb(0.15f, 0.4f, 0.5f), 1, "disabled fill");
}

TEST(Pixels, ConnectionBackdropIsItsCompositeOverTheSplash) {
    const QImage splash = render_state("splash"), offline = render_state("splash_offline");
    expect_colour(offline, 200, 600, over(ui::Color::rgba(0.008f, 0.035f, 0.055f, 0.9f), splash.pixel(200, 600)), 1, "backdrop");
}

// Where the alpha along a corner's diagonal crosses half of the opaque inside: a radius r crosses it at
// r·(1 − 1/√2) from the corner. Outside the window's outline the frame is left clear.
double half_alpha_on_diagonal(const QImage& image) {
    double previous = 0;
    for (int k = 0; k < 30; ++k) {
        const double coverage = qAlpha(image.pixel(k, k)) / 255.0;
        if (coverage >= 0.5) return k == 0 ? 0.5 : (k - 0.5) + (0.5 - previous) / (coverage - previous);
        previous = coverage;
    }
    return -1;
}

// The same for a card of one layer drawn alone on transparency, from its top-left corner: the shadow and a
// backdrop beneath are taken out by reading the alpha outside at the corner and on the middle of the top edge.
double card_corner(const ui::Element& layer, const std::function<bool(const ui::LayoutNode&)>& is_card) {
    ui::Renderer renderer;
    const ui::LayoutNode tree = renderer.layout(layer, kWindow);
    const auto cards = find_all(tree, is_card);
    EXPECT_FALSE(cards.empty());
    if (cards.empty()) return -1;
    const ui::Rect c = cards.front()->bounds;
    const QImage image = renderer.render(layer, kWindow).convertToFormat(QImage::Format_ARGB32);
    auto alpha = [&](float dx, float dy) { return double(qAlpha(image.pixel(int(c.x + dx), int(c.y + dy)))); };
    const double outside = alpha(0, 0), edge = alpha(c.width / 2, 0);
    double previous = 0;
    for (int k = 0; k < 30; ++k) {
        const double coverage = (alpha(k, k) - outside) / (edge - outside);
        if (coverage >= 0.5) return k == 0 ? 0.5 : (k - 0.5) + (0.5 - previous) / (coverage - previous);
        previous = coverage;
    }
    return -1;
}

std::function<bool(const ui::LayoutNode&)> container_where(std::function<bool(const ui::ContainerNode&)> test) {
    return [test](const ui::LayoutNode& n) {
        const auto* c = n.element ? std::get_if<ui::ContainerNode>(&n.element->kind) : nullptr;
        return c && test(*c);
    };
}

TEST(Pixels, CardCornersAreRoundedAsTheirStylesSay) {
    const double k = 1 - 1 / std::sqrt(2.0);
    Screen s;
    s.state().add_toast("Готово", app::ToastKind::Success);
    s.state().reconnect_countdown = 5;
    s.state().updated_overlay_countdown = 5;
    EXPECT_NEAR(card_corner(s.state().view_toasts(), container_where([](const ui::ContainerNode& c) {
                                return c.width == ui::Length(360);
                            })),
                8 * k, 0.5);
    EXPECT_NEAR(card_corner(s.state().view_connection_overlay(),
                            container_where([](const ui::ContainerNode& c) { return c.max_width == 440; })),
                14 * k, 0.5);
    EXPECT_NEAR(card_corner(s.state().view_updated_overlay(),
                            container_where([](const ui::ContainerNode& c) { return c.max_width == 460; })),
                16 * k, 0.5);
}

TEST(Pixels, TheWindowOutlineIsRounded12) {
    EXPECT_NEAR(half_alpha_on_diagonal(render_state("splash")), 12 * (1 - 1 / std::sqrt(2.0)), 0.5);
}

}  // namespace
}  // namespace qm::screens
