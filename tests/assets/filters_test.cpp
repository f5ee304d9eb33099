// The picture filters against an independent reference: a short script on Pillow (its resize of float planes)
// and numpy (an explicit Gaussian kernel with the edges repeated), run with Debian's interpreter on a fixture
// with hard edges and noise. Every value must agree within 1e-4; one 8-bit step is 0.0039.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <ostream>
#include <string>

#include "assets/image_filters.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

using assets::Filter;
using assets::FloatImage;

// The reference is a Linux program (Debian's Python with Pillow and numpy), which a Windows test under Wine
// cannot start: these comparisons run in the Linux build; the Windows build checks the same code's geometry.
#if !defined(_WIN32)
// Quadrants of different colours and alphas, a bar across them, and noise on every channel.
FloatImage fixture(std::uint32_t width, std::uint32_t height) {
    FloatImage f = FloatImage::blank(width, height);
    std::uint32_t seed = 12345;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 0.2f - 0.1f;
    };
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool left = x < width / 3, top = y < height / 2;
            const bool bar = y >= height / 4 && y < height / 4 + 6;
            float c[4] = {left ? 0.9f : 0.1f, top ? 0.8f : 0.2f, left == top ? 0.3f : 0.7f, top ? 1.0f : 0.4f};
            if (bar) c[0] = c[1] = c[2] = 1.0f;
            float* p = f.row(y) + std::size_t(x) * 4;
            for (int i = 0; i < 4; ++i) p[i] = std::clamp(c[i] + noise(), 0.0f, 1.0f);
        }
    return f;
}

void write_floats(const std::filesystem::path& path, const FloatImage& image) {
    std::string bytes(image.pixels.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), image.pixels.data(), bytes.size());
    test::write_file(path, bytes);
}

// The reference's picture of the given size, or an empty one when the script failed (the failure is reported).
FloatImage reference(const FloatImage& source, std::uint32_t width, std::uint32_t height,
                     std::vector<std::string> args) {
    test::TempDir dir;
    write_floats(dir / "in.f32", source);
    std::vector<std::string> command = {"/usr/bin/python3", QM_FILTER_REFERENCE, args[0], (dir / "in.f32").string(),
                                        (dir / "out.f32").string(), std::to_string(source.width),
                                        std::to_string(source.height)};
    command.insert(command.end(), args.begin() + 1, args.end());
    auto run = test::run(command);
    EXPECT_EQ(run.code, 0) << run.err;
    std::string bytes = run.code == 0 ? test::read_file(dir / "out.f32") : std::string();
    FloatImage out = FloatImage::blank(width, height);
    EXPECT_EQ(bytes.size(), out.pixels.size() * sizeof(float));
    if (bytes.size() != out.pixels.size() * sizeof(float)) return {};
    std::memcpy(out.pixels.data(), bytes.data(), bytes.size());
    return out;
}

void expect_agrees(const FloatImage& ours, const FloatImage& theirs) {
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    double worst = 0;
    std::size_t worst_at = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
        double d = std::abs(double(ours.pixels[i]) - theirs.pixels[i]);
        if (d > worst) worst = d, worst_at = i;
    }
    const std::size_t pixel = worst_at / 4;
    EXPECT_LE(worst, 1e-4) << fmt::format("at x {} y {} channel {}: ours {} reference {}", pixel % ours.width,
                                          pixel / ours.width, worst_at % 4, ours.pixels[worst_at],
                                          theirs.pixels[worst_at]);
}

struct ResizeCase {
    std::string name;
    std::uint32_t width, height, new_width, new_height;
    Filter filter;
};
void PrintTo(const ResizeCase& c, std::ostream* os) {
    *os << c.name << ": " << c.width << "×" << c.height << " → " << c.new_width << "×" << c.new_height;
}

class Resample : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Resample, AgreesWithTheReference) {
    const auto& c = GetParam();
    const FloatImage source = fixture(c.width, c.height);
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(fmt::format("{} threads", threads));
        FloatImage ours = assets::resize_exact(source, c.new_width, c.new_height, c.filter, {threads});
        expect_agrees(ours, reference(source, c.new_width, c.new_height,
                                      {"resize", std::to_string(c.new_width), std::to_string(c.new_height),
                                       c.filter == Filter::Triangle ? "triangle" : "lanczos3"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, Resample,
    ::testing::Values(ResizeCase{"triangle at the frosted hero's ratio 1672 → 1279", 150, 100, 115, 77, Filter::Triangle},
                      ResizeCase{"Lanczos-3 at the welcome art's ratio 1885 → 960", 150, 100, 76, 51, Filter::Lanczos3},
                      ResizeCase{"Lanczos-3 at the large logo's ratio 512 → 50", 150, 100, 15, 10, Filter::Lanczos3},
                      ResizeCase{"Lanczos-3 upscaling", 150, 100, 211, 173, Filter::Lanczos3},
                      ResizeCase{"one axis only", 150, 100, 150, 61, Filter::Lanczos3}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct BlurCase {
    float sigma;
    std::uint32_t taps;
};
void PrintTo(const BlurCase& c, std::ostream* os) { *os << "σ " << c.sigma << ", " << c.taps << " taps"; }

class Blur : public ::testing::TestWithParam<BlurCase> {};

// The fixture is narrower than the kernels, so every output pixel reads repeated edge pixels.
TEST_P(Blur, AgreesWithTheReferenceWhereTheKernelIsWiderThanThePicture) {
    const auto& c = GetParam();
    ASSERT_EQ(assets::gaussian_taps(c.sigma), c.taps);
    const FloatImage source = fixture(64, 48);
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(fmt::format("{} threads", threads));
        expect_agrees(assets::gaussian_blur(source, c.sigma, {threads}),
                      reference(source, 64, 48, {"blur", fmt::format("{}", c.sigma), std::to_string(c.taps)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Frosted, Blur, ::testing::Values(BlurCase{12, 77}, BlurCase{14, 91}));
#endif  // the reference comparisons

TEST(ResizeToFill, KeepsTheCentreOfTheCoveringScale) {
    // 30 × 10 with a different value in every column and row: the result shows which ones were kept.
    FloatImage wide = FloatImage::blank(30, 10);
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 30; ++x) wide.row(y)[x * 4] = float(x), wide.row(y)[x * 4 + 1] = float(y);
    // Covering 10 × 10 keeps the scale 1 and the middle ten columns: from (30 − 10) / 2.
    FloatImage square = assets::resize_to_fill(wide, 10, 10, Filter::Lanczos3);
    ASSERT_EQ(square.width, 10u);
    ASSERT_EQ(square.height, 10u);
    EXPECT_FLOAT_EQ(square.at(0, 0)[0], 10.0f);
    EXPECT_FLOAT_EQ(square.at(9, 9)[0], 19.0f);
    EXPECT_FLOAT_EQ(square.at(9, 9)[1], 9.0f);
    // Covering 30 × 4 keeps the rows from (10 − 4) / 2 = 3.
    FloatImage strip = assets::resize_to_fill(wide, 30, 4, Filter::Lanczos3);
    ASSERT_EQ(strip.height, 4u);
    EXPECT_FLOAT_EQ(strip.at(0, 0)[1], 3.0f);
    EXPECT_FLOAT_EQ(strip.at(0, 3)[1], 6.0f);
}

}  // namespace
}  // namespace qm
