// The memory scale of the settings page: its stops for an installed maximum, and what a click, a drag, a
// step and the thumb's place make of a value there.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "memory_slider/scale.hpp"

namespace qm::memory_slider {
namespace {

using Mb = std::uint16_t;
// A click at this position must give the first stop. NaN needs catching before a position becomes
// an index, since converting it to an integer is undefined.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One installed maximum with the results expected for it. The cases use designated initializers,
// which must follow the order of declaration, so moving a field here breaks them. An empty list
// checks nothing.
struct ScaleCase {
    // Need not be a stop itself: 16000 ends the scale at 15872, which is 31 steps of 512.
    Mb max;
    std::vector<Mb> stops;
    // Stops lie evenly spaced on the track whatever their values. With five stops, 6144 is half
    // way between the second and third, at position 1.5 of 4, hence 0.375. Values outside the
    // scale give 0 or 1.
    std::vector<std::pair<Mb, float>> fractions;      // value, fraction
    // Positions count stops from 0, unlike the fractions above. The nearest stop wins and a half
    // goes up: 2.5 gives index 3, 12288, where rounding to even would give 8192.
    std::vector<std::pair<float, Mb>> presets;        // position, the stop a click picks
    // Interpolated between the two neighbouring stops, then rounded to a multiple of 512: 1.0625
    // is 4096 + 0.0625 * 4096 = 4352, half way to 4608, and goes up.
    std::vector<std::pair<float, Mb>> intermediates;  // position, the value a drag picks
    // Value and result. Only the ends limit a value; one between them is not rounded, so 5000
    // stays 5000.
    std::vector<std::pair<Mb, Mb>> clamps;
    // The 65535 case guards against overflow: adding 512 in 16 bits would wrap to 511 and end at
    // the first stop instead of the last.
    std::vector<std::pair<Mb, Mb>> steps_up;
    // The step is taken from the value itself before limiting: 16000 gives 15488, not 15360, which
    // is one step below the last stop. From 100, a 16-bit subtraction would wrap to a large
    // number.
    std::vector<std::pair<Mb, Mb>> steps_down;
};
// GoogleTest finds this through the namespace of ScaleCase, so it must stay beside the type;
// failures then name the maximum instead of dumping bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << "maximum " << c.max; }

class Scale : public ::testing::TestWithParam<ScaleCase> {};

// Uses EXPECT throughout, so one wrong value does not hide the others, and each conversion's
// message names its input.
TEST_P(Scale, StopsAndConversions) {
    const auto& c = GetParam();
    const auto scale = MemoryScale::create(c.max);
    EXPECT_EQ(scale.stops(), c.stops);
    // Compared within a few units in the last place, as fractions like 5.5 / 6 have no exact
    // float.
    for (auto [mb, fraction] : c.fractions) EXPECT_FLOAT_EQ(scale.fraction(mb), fraction) << "fraction of " << mb;
    for (auto [position, mb] : c.presets) EXPECT_EQ(scale.preset(position), mb) << "preset at " << position;
    for (auto [position, mb] : c.intermediates)
        EXPECT_EQ(scale.intermediate(position), mb) << "intermediate at " << position;
    for (auto [in, out] : c.clamps) EXPECT_EQ(scale.clamp(in), out) << "clamp of " << in;
    for (auto [in, out] : c.steps_up) EXPECT_EQ(scale.step_up(in), out) << "step up from " << in;
    for (auto [in, out] : c.steps_down) EXPECT_EQ(scale.step_down(in), out) << "step down from " << in;
}

INSTANTIATE_TEST_SUITE_P(
    Memory, Scale,
    ::testing::Values(
        ScaleCase{.max = 16384,
                  .stops = {2048, 4096, 8192, 12288, 16384},
                  .fractions = {{2048, 0}, {6144, 0.375f}, {16384, 1}, {1000, 0}, {20000, 1}},
                  .presets = {{0, 2048}, {0.49f, 2048}, {0.5f, 4096}, {2.5f, 12288}, {-3, 2048}, {10, 16384},
                              {kNaN, 2048}},
                  .intermediates = {{0, 2048}, {3.5f, 14336}, {1.0625f, 4608}, {4, 16384}, {-1, 2048}, {99, 16384}},
                  .clamps = {{1000, 2048}, {20000, 16384}, {5000, 5000}},
                  .steps_up = {{16384, 16384}, {4096, 4608}, {65535, 16384}},
                  .steps_down = {{2048, 2048}, {4096, 3584}, {100, 2048}}},
        // A stored value above the last stop steps "up" to the last stop, below itself: the step moves
        // such a value into range.
        ScaleCase{.max = 16000,
                  .stops = {2048, 4096, 8192, 12288, 15872},
                  .fractions = {{14080, 0.875f}, {15872, 1}, {16000, 1}},
                  .presets = {{4, 15872}, {3.5f, 15872}},
                  .intermediates = {{3.9f, 15360}, {3.99f, 15872}, {4, 15872}},
                  .clamps = {{16000, 15872}},
                  .steps_up = {{16000, 15872}, {15872, 15872}},
                  .steps_down = {{16000, 15488}}},
        ScaleCase{.max = 40000,
                  .stops = {2048, 4096, 8192, 12288, 16384, 24576, 32768},
                  .fractions = {{28672, 5.5f / 6}, {32768, 1}, {40000, 1}},
                  .presets = {{5.5f, 32768}, {5.49f, 24576}},
                  .intermediates = {{5.5f, 28672}, {6, 32768}},
                  .clamps = {{40000, 32768}},
                  .steps_up = {{32768, 32768}},
                  .steps_down = {{32768, 32256}}},
        // One stop: the thumb stays at the left end and everything gives 2048.
        ScaleCase{.max = 1500,
                  .stops = {2048},
                  .fractions = {{2048, 0}, {1000, 0}, {9000, 0}},
                  .presets = {{0, 2048}, {3, 2048}},
                  .intermediates = {{0, 2048}, {0.7f, 2048}},
                  .clamps = {{1000, 2048}, {4096, 2048}},
                  .steps_up = {{2048, 2048}, {1000, 2048}},
                  .steps_down = {{2048, 2048}}},
        ScaleCase{.max = 2560,
                  .stops = {2048, 2560},
                  .fractions = {{2304, 0.5f}, {2560, 1}},
                  .presets = {{0.5f, 2560}, {0.49f, 2048}},
                  .intermediates = {{0.49f, 2048}, {0.5f, 2560}},
                  .clamps = {{3000, 2560}},
                  .steps_up = {{2048, 2560}},
                  .steps_down = {{2560, 2048}}},
        ScaleCase{.max = 4095,
                  .stops = {2048, 3584},
                  .fractions = {{2816, 0.5f}, {3584, 1}, {4095, 1}},
                  .presets = {{1, 3584}},
                  .intermediates = {{0.5f, 3072}, {1, 3584}},
                  .clamps = {{4095, 3584}},
                  .steps_up = {{3584, 3584}},
                  .steps_down = {{3584, 3072}}},
        ScaleCase{.max = 24575,
                  .stops = {2048, 4096, 8192, 12288, 16384, 24064},
                  .fractions = {{20224, 0.9f}, {24064, 1}},
                  .presets = {{4.5f, 24064}, {4.4f, 16384}},
                  .intermediates = {{4.5f, 20480}, {4.99f, 24064}, {5, 24064}},
                  .clamps = {{24575, 24064}},
                  .steps_up = {{24000, 24064}},
                  .steps_down = {{24064, 23552}}},
        // The stops 2048, 4096, 8192: 0.125 lies half way between 2048 and 2560 and rounds away from zero.
        ScaleCase{.max = 8192,
                  .stops = {2048, 4096, 8192},
                  .fractions = {{3072, 0.25f}, {6144, 0.75f}},
                  .presets = {{1.5f, 8192}, {1.49f, 4096}},
                  .intermediates = {{0.3f, 2560}, {1.5f, 6144}, {0.125f, 2560}, {0.12f, 2048}},
                  .clamps = {},
                  .steps_up = {},
                  .steps_down = {}}));

}  // namespace
}  // namespace qm::memory_slider
