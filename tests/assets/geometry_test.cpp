// The arithmetic of the derived pictures: logo sides, fitted sizes, the welcome art's fade, the kernel sizes, and
// the crops under the glass panels and the sign-in card.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "assets/image_filters.hpp"
#include "assets/picture_geometry.hpp"

namespace qm {
namespace {

using assets::PixelRect;
using assets::PixelSize;
using assets::WindowRect;

// Checks the size and crop arithmetic on plain numbers, without decoding a picture. Tables drive
// the logo sides and the crops, and single tests cover fitting, the fade and the kernel sizes.
// Many rows are chosen for rounding or for degenerate input such as zero, infinite or NaN sizes,
// where a result must still be a usable size or an empty rectangle.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

struct LogoCase {
    float scale;
    std::uint32_t large, medium, small;
};
void PrintTo(const LogoCase& c, std::ostream* os) { *os << "scale " << c.scale; }

class LogoSides : public ::testing::TestWithParam<LogoCase> {};

TEST_P(LogoSides, AreTheLogicalSizesTimesTheScaleRounded) {
    const auto& c = GetParam();
    EXPECT_EQ(assets::logo_side(50, c.scale), c.large);
    EXPECT_EQ(assets::logo_side(40, c.scale), c.medium);
    // Halves round up here too: 18 × 1.25 = 22.5 gives 23.
    EXPECT_EQ(assets::logo_side(18, c.scale), c.small);
}

// No side falls below 1: 50 × 0.001 = 0.05 would round to 0, and a scale of 0 or NaN also ends at
// 1.
INSTANTIATE_TEST_SUITE_P(Scales, LogoSides,
                         ::testing::Values(LogoCase{1.0f, 50, 40, 18}, LogoCase{1.25f, 63, 50, 23},  // 62.5 → 63
                                           LogoCase{1.5f, 75, 60, 27}, LogoCase{0.001f, 1, 1, 1},
                                           LogoCase{0.0f, 1, 1, 1}, LogoCase{NaN, 1, 1, 1}));

TEST(FittedSizes, AreThoseOfTheDerivedPictures) {
    // The smaller ratio decides: 720 / 941 = 0.7651 is just below 1280 / 1672 = 0.7656, so the
    // width is 1672 × 0.7651 = 1279 and not 1280.
    EXPECT_EQ(assets::fit_inside({1672, 941}, {1280, 720}), (PixelSize{1279, 720}));
    EXPECT_EQ(assets::fit_inside({1885, 834}, {1600, 900}), (PixelSize{1600, 708}));
    EXPECT_EQ(assets::fit_inside({1280, 720}, {1280, 720}), (PixelSize{1280, 720}));
    EXPECT_EQ(assets::fit_inside({10000, 1}, {1280, 720}), (PixelSize{1280, 1}));  // a side never rounds to 0
    // Filling takes the larger ratio instead: 960 / 1885 = 0.5093, and 834 × 0.5093 = 424.7 rounds
    // to 425, more than the 240 asked for.
    EXPECT_EQ(assets::fill_size({1885, 834}, {960, 240}), (PixelSize{960, 425}));
}

TEST(WelcomeFade, RisesAlongASmoothstepToColumn620) {
    EXPECT_EQ(assets::welcome_alpha(0), 0);
    EXPECT_EQ(assets::welcome_alpha(310), 127);  // 127.5, floored
    EXPECT_EQ(assets::welcome_alpha(620), 255);
    EXPECT_EQ(assets::welcome_alpha(959), 255);
    // Starts at 1 because x is unsigned and x - 1 would wrap at 0.
    for (std::uint32_t x = 1; x <= 620; ++x) EXPECT_LE(assets::welcome_alpha(x - 1), assets::welcome_alpha(x));
}

TEST(GaussianTaps, FollowSigma) {
    // The count is odd, so one tap lies on the pixel itself: 77 is 38 + 1 + 38.
    EXPECT_EQ(assets::gaussian_taps(12), 77u);
    EXPECT_EQ(assets::gaussian_taps(14), 91u);
    EXPECT_EQ(assets::gaussian_taps(0.5f), 3u);
    EXPECT_EQ(assets::gaussian_taps(1.1f), 5u);  // ⌊4⌋ is even: raised to 5
}

// One rectangle to crop under. The window's six numbers are its width and height, then the
// rectangle's x, y, width and height.
struct CropCase {
    std::string name;
    bool hero;  // the sign-in card's rule; else the glass panels'
    PixelSize picture;
    WindowRect window;
    PixelRect expected;
};
void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

class Crops : public ::testing::TestWithParam<CropCase> {};

TEST_P(Crops, TakeThePartUnderTheRectangle) {
    const auto& c = GetParam();
    EXPECT_EQ(c.hero ? assets::hero_crop(c.picture, c.window) : assets::background_crop(c.picture, c.window), c.expected);
}

constexpr PixelSize BACKGROUND{1600, 708};
constexpr PixelSize HERO{1279, 720};

// The first row, traced: 720 / 708 = 1.0169 makes the picture 1627 wide, so 173.6 is cut on each
// side; 173.6 / 1.0169 = 171 and 1280 / 1.0169 = 1259. The two rules differ at the limits: the
// panels' crop keeps at least one pixel inside the picture, while the card's may be empty.
INSTANTIATE_TEST_SUITE_P(
    Rules, Crops,
    ::testing::Values(
        // The picture is scaled by 1.0169 to cover the window and its centre shows.
        CropCase{"whole window over the background", false, BACKGROUND, {1280, 720, 0, 0, 1280, 720}, {171, 0, 1259, 708}},
        CropCase{"a rectangle of width 0 keeps a width of 1", false, BACKGROUND, {1280, 720, 100, 50, 0, 40}, {269, 49, 1, 39}},
        CropCase{"beyond the right edge", false, BACKGROUND, {1280, 720, 5000, 0, 200, 100}, {1599, 0, 1, 98}},
        CropCase{"a window of no size", false, BACKGROUND, {0, 0, 10, 10, 10, 10}, {1599, 707, 1, 1}},
        CropCase{"the sign-in card over the hero", true, HERO, {1280, 720, 60, 100, 404, 520}, {60, 100, 404, 520}},
        // Past the picture's edge nothing is left: the width is 0, not four thousand million.
        CropCase{"a small builder: x passes the picture's width", true, HERO, {640, 360, 700, 0, 10, 100}, {1399, 0, 0, 200}},
        CropCase{"a builder of size 0", true, HERO, {0, 0, 60, 100, 404, 520}, {}},
        CropCase{"a builder size that is not a number", true, HERO, {NaN, NaN, 60, 100, 404, 520}, {}},
        CropCase{"an infinite builder", true, HERO, {INF, 720, 60, 100, 404, 520}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace qm
