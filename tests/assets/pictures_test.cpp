// The embedded pictures: the formats the build rasterised them to, the derived pictures' sizes, the logo's
// resampling, the welcome fade, the window icon, the old addresses and the broken-build stop.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "assets/embedded.hpp"
#include "assets/picture_builders.hpp"
#include "assets/pictures.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using assets::PixelRect;

// Checks the embedded pictures at two levels: their raw bytes, through small readers for PNG and
// ICO fields, and the handles and derived pictures made from them. Expected pixels come from a
// second route, such as Qt's own decoding or a plain resize without the fade, or from fixtures
// drawn in the test. Tests that use Qt images share a fixture that starts the application first;
// the test of a broken picture stands apart, since its child process has to die.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// ICO fields store the low byte first, unlike PNG's: the bytes 6, 0 read as 6.
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | std::uint32_t(b[at + 1]) << 8; }
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// A view without a copy, valid as long as the bytes it was given.
std::string_view text_of(std::span<const std::uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// The defaulted comparison lets a test check all four fields in one expectation.
struct PngHeader {
    std::uint32_t width, height;
    int depth, colour_type;  // 2: RGB, 6: RGBA
    bool operator==(const PngHeader&) const = default;
};
// A PNG starts with an 8-byte signature, then the IHDR chunk: length at 8, type at 12, width at
// 16, height at 20, depth at 24 and colour type at 25. The least size is 8 + 4 + 4 + 13 + 4 = 33
// bytes, up to the end of that chunk.
PngHeader png_header(std::span<const std::uint8_t> png) {
    EXPECT_GE(png.size(), 33u);
    EXPECT_EQ(text_of(png.subspan(0, 8)), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(text_of(png.subspan(12, 4)), "IHDR");
    return {be32(png, 16), be32(png, 20), png[24], png[25]};
}

QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Pictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
};

TEST_F(Pictures, AreRasterisedToTheirFormatsAndSizes) {
    // Only the logo has an alpha channel; the other three are stored as plain RGB.
    EXPECT_EQ(png_header(assets::embedded::logo_png()), (PngHeader{512, 512, 8, 6}));
    EXPECT_EQ(png_header(assets::embedded::hero_png()), (PngHeader{1672, 941, 8, 2}));
    EXPECT_EQ(png_header(assets::embedded::server_hero_png()), (PngHeader{1672, 941, 8, 2}));
    EXPECT_EQ(png_header(assets::embedded::background_png()), (PngHeader{1885, 834, 8, 2}));
}

TEST_F(Pictures, LogoHasTransparentSurroundingsAndSoftEdges) {
    const QImage logo = assets::decode_or_panic(assets::embedded::logo_png(), "logo").convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(qAlpha(logo.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(256, 256)), 255);
    int partial = 0;
    // Each comparison adds 0 or 1, so this counts the pixels of row 80 that are neither clear nor
    // opaque.
    for (int x = 0; x < 512; ++x) partial += qAlpha(logo.pixel(x, 80)) > 0 && qAlpha(logo.pixel(x, 80)) < 255;
    EXPECT_GE(partial, 2);  // both sloping edges the row crosses are antialiased
}

TEST_F(Pictures, HeroAndServerHeroAreClearlyDifferent) {
    const QImage a = assets::hero().image().convertToFormat(QImage::Format_RGB888);
    const QImage b = assets::server_hero().image().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(a.size(), b.size());
    auto d = ui::testing::compare(a, b, 64);
    // One picture embedded under both names would give a mean difference of 0.
    EXPECT_GT(d.mean, 30) << ui::testing::describe(d);
}

TEST_F(Pictures, IconHasSixPngEntriesAt32BitsPerPixel) {
    const auto ico = assets::embedded::icon_ico();
    // A 6-byte header and six directory entries of 16 bytes make 102 bytes, which must be there
    // before the fields are read.
    ASSERT_GE(ico.size(), 6u + 6 * 16);
    EXPECT_EQ(le16(ico, 0), 0u);
    EXPECT_EQ(le16(ico, 2), 1u);
    ASSERT_EQ(le16(ico, 4), 6u);
    const std::uint32_t sides[] = {256, 128, 64, 48, 32, 16};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t e = 6 + 16 * i;
        SCOPED_TRACE(sides[i]);
        // A side has a single byte in the directory, so 256 is stored as 0.
        EXPECT_EQ(ico[e] == 0 ? 256u : ico[e], sides[i]);
        EXPECT_EQ(ico[e + 1] == 0 ? 256u : ico[e + 1], sides[i]);
        EXPECT_EQ(le16(ico, e + 6), 32u);
        const std::uint32_t size = le32(ico, e + 8), offset = le32(ico, e + 12);
        // Added as size_t, so on a 64-bit build a large offset and size cannot wrap round and
        // pass. It has to hold before subspan cuts the entry out.
        ASSERT_LE(std::size_t(offset) + size, ico.size());
        EXPECT_EQ(png_header(ico.subspan(offset, size)), (PngHeader{sides[i], sides[i], 8, 6}));
    }
}

TEST_F(Pictures, EyeIconsKeepTheirByteOrderMarkAndParse) {
    for (auto bytes : {assets::embedded::eye_svg(), assets::embedded::eye_off_svg()}) {
        EXPECT_TRUE(text_of(bytes).starts_with("\xEF\xBB\xBF<svg"));
        EXPECT_NE(text_of(bytes).find(R"(viewBox="0 0 24 24")"), std::string_view::npos);
    }
    // The parser has to get past the three bytes of the mark to arrive at this size.
    EXPECT_EQ(assets::eye_icon().size(), (ui::Size{24, 24}));
    EXPECT_EQ(assets::eye_off_icon().size(), (ui::Size{24, 24}));
}

TEST_F(Pictures, SocialMarksAreOnePathWithATitle) {
    // Counts occurrences by searching again from one past each hit until find gives npos.
    auto count = [](std::string_view text, std::string_view what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    struct Mark {
        std::span<const std::uint8_t> bytes;
        ui::SvgHandle handle;
        std::string title;
    };
    for (const Mark& m : {Mark{assets::embedded::discord_svg(), assets::discord_icon(), "Discord"},
                          Mark{assets::embedded::telegram_svg(), assets::telegram_icon(), "Telegram"},
                          Mark{assets::embedded::vk_svg(), assets::vk_icon(), "VK"}}) {
        SCOPED_TRACE(m.title);
        const std::string_view text = text_of(m.bytes);
        EXPECT_EQ(count(text, "<path"), 1u);
        EXPECT_EQ(count(text, "<title>"), 1u);
        // The three marks share their structure, so the title is what would show two files
        // swapped.
        EXPECT_NE(text.find("<title>" + m.title + "</title>"), std::string_view::npos);
        EXPECT_NE(text.find(R"(viewBox="0 0 24 24")"), std::string_view::npos);
        EXPECT_NE(text.find(R"(fill="#ffffff")"), std::string_view::npos);
        EXPECT_EQ(m.handle.size(), (ui::Size{24, 24}));
    }
}

TEST_F(Pictures, DerivedPicturesHaveTheirSizesAndAreBuiltOnce) {
    assets::warm_up();
    EXPECT_EQ(assets::frosted_hero().size(), (ui::Size{1279, 720}));
    EXPECT_EQ(assets::frosted_background().size(), (ui::Size{1600, 708}));
    EXPECT_EQ(assets::welcome_art().size(), (ui::Size{960, 240}));
    EXPECT_EQ(assets::frosted_hero(), assets::frosted_hero());
    EXPECT_EQ(assets::welcome_art(), assets::welcome_art());
    // The hero has no alpha channel, and shrinking and blurring must not make it translucent.
    EXPECT_TRUE(assets::frosted_hero().opaque());
    // Joined here, as the application joins it before it ends: a warm-up still decoding while the process
    // exits would race Qt's own teardown.
    assets::end_warm_up();
}

// The frosted handle is written straight in the handle's premultiplied form, row by row from the threads: it
// must hold what the 8-bit picture, converted by Qt, holds. Translucent pixels make the premultiplying show; a
// fit that changes both sides makes a row or stride slip show.
TEST_F(Pictures, FrostedHandleHoldsTheFrostedPictureInTheHandlesForm) {
    // The colours change at x 30 and y 25, the alpha at x 60, and blue runs in diagonals of period
    // 7, so a shifted row or column gives different pixels.
    QImage source(90, 50, QImage::Format_ARGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 90; ++x)
            source.setPixelColor(x, y, QColor(x < 30 ? 240 : 20, y < 25 ? 200 : 60, (x + y) % 7 * 30, x < 60 ? 255 : 90));
    // The width decides: 60 / 90 = 0.667 is less than 40 / 50 = 0.8, so the result is 60 × 33,
    // from 50 × 0.667 = 33.3.
    const assets::PixelSize box{60, 40};
    const auto plain = assets::build_frosted(source, box, 3, {3});
    const ui::ImageHandle handle = assets::build_frosted_handle(source, box, 3, {3});
    ASSERT_EQ(plain.width, 60u);
    ASSERT_EQ(plain.height, 33u);
    ASSERT_EQ(handle.size(), (ui::Size{60, 33}));
    const QImage expected = ui::ImageHandle::from_rgba(plain.width, plain.height, plain.bytes)->image();
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(handle.image().pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    // The columns with alpha 90 must still count as translucent in the handle.
    EXPECT_FALSE(handle.opaque());
}

// Embedded pictures are decoded into memory of our own; they must come out as Qt's own decoding gives them.
TEST_F(Pictures, DecodingGivesWhatQtDecodes) {
    // One picture with an alpha channel and one without, so both pixel layouts are decoded.
    for (auto png : {assets::embedded::logo_png(), assets::embedded::hero_png()}) {
        const QImage ours = assets::decode_or_panic(png, "embedded picture must be a valid image");
        QImage theirs;
        ASSERT_TRUE(theirs.loadFromData(png.data(), int(png.size())));
        EXPECT_EQ(ours.format(), theirs.format());
        EXPECT_TRUE(ours == theirs);
    }
}

TEST_F(Pictures, CropsUseTheFrostedPicturesSizes) {
    // The caller passes just the window and the rectangle; the picture's size, 1600 × 708 here and
    // 1279 × 720 below, has to come from the frosted picture itself.
    EXPECT_EQ(assets::frosted_background_crop(1280, 720, 0, 0, 1280, 720), (PixelRect{171, 0, 1259, 708}));
    EXPECT_EQ(assets::frosted_hero_crop(1280, 720, 60, 100, 404, 520), (PixelRect{60, 100, 404, 520}));
    EXPECT_TRUE(assets::frosted_hero_crop(0, 0, 60, 100, 404, 520).empty());
}

TEST_F(Pictures, LogoHandlesFollowTheScale) {
    for (auto [scale, large, medium, small] : {std::tuple{1.0f, 50.0f, 40.0f, 18.0f}, std::tuple{1.25f, 63.0f, 50.0f, 23.0f},
                                               std::tuple{1.5f, 75.0f, 60.0f, 27.0f}}) {
        const auto logos = assets::LogoHandles::for_scale(scale);
        EXPECT_EQ(logos.large.size(), (ui::Size{large, large})) << scale;
        EXPECT_EQ(logos.medium.size(), (ui::Size{medium, medium})) << scale;
        EXPECT_EQ(logos.small.size(), (ui::Size{small, small})) << scale;
    }
    EXPECT_EQ(assets::logo_at_size(50, std::nanf("")).size(), (ui::Size{1, 1}));
    // 18 × 0.01 = 0.18 would round to 0; the side is raised to 1 so that there is still a picture.
    EXPECT_EQ(assets::logo_at_size(18, 0.01f).size(), (ui::Size{1, 1}));
}

// A 32 × 32 fixture: an opaque orange disc inside a transparent ring whose colour channels are white, as a
// straight-alpha picture may have them. Resampled without premultiplying, the white would bleed into the edge
// (and transparent black would darken it); without the clamps, Lanczos undershoot would leave colour in the ring.
TEST_F(Pictures, LogoResamplingKeepsTransparentAndOpaqueRegionsClean) {
    QImage fixture(32, 32, QImage::Format_RGBA8888);
    const QColor orange(230, 120, 30);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Measured from the pixel's centre to the middle of the picture at 16, 16, which makes
            // the disc symmetrical on both axes.
            const double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
            fixture.setPixelColor(x, y, d < 9 ? orange : QColor(255, 255, 255, 0));
        }
    // From 32 to 20 pixels, so one output pixel spans 1.6 fixture pixels. The fixture is
    // premultiplied before the resize.
    const auto logo = assets::build_logo(assets::premultiplied_pixels(fixture), 20, {2});
    ASSERT_EQ(logo.width, 20u);
    // The separable kernel reads the fixture pixels within 3 × 1.6 of the output pixel's centre on each axis.
    auto disc_pixels_read = [&](std::uint32_t x, std::uint32_t y) {
        int inside = 0, all = 0;
        // The output pixel's centre in fixture coordinates. For x = 0 it is 0.8, and the centres
        // nearer than 4.8 are those of columns 0 to 5.
        const double cx = (x + 0.5) * 1.6, cy = (y + 0.5) * 1.6;
        for (int sy = 0; sy < 32; ++sy)
            for (int sx = 0; sx < 32; ++sx)
                if (std::abs(sx + 0.5 - cx) < 4.8 && std::abs(sy + 0.5 - cy) < 4.8) {
                    ++all;
                    inside += qAlpha(fixture.pixel(sx, sy)) == 255;
                }
        // Returns how many of the pixels read lie in the disc, and how many were read; comparing
        // the two sorts the output pixels below.
        return std::pair{inside, all};
    };
    int ring = 0, edge = 0;
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 20; ++x) {
            const std::uint8_t* p = &logo.bytes[(y * 20 + x) * 4];
            const auto [inside, all] = disc_pixels_read(x, y);
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            // With no disc pixel read, the output must be clear; with nothing but disc pixels,
            // opaque. In a mixed neighbourhood the alpha is left open, since the kernel's negative
            // lobes may bring it down to 0, and only visible pixels count as edge.
            if (inside == 0) {
                ++ring;
                EXPECT_EQ(p[0] + p[1] + p[2] + p[3], 0) << "the ring stays transparent, with colour 0";
            } else if (inside == all) {
                EXPECT_EQ(p[3], 255);
            } else if (p[3] > 0) {
                ++edge;
            }
            if (p[3] > 0) {
                // Colour up to the edge: never darker, and in the disc's proportions (no white bleeding in). Where
                // Lanczos overshoots the alpha past 1, the clamp lifts the colour a little, evenly.
                EXPECT_GE(p[0], 228);
                EXPECT_GE(p[1], 118);
                EXPECT_GE(p[2], 28);
                // Green rescaled to a red of 230, so an even lift passes: 240 and 125 give 119.8.
                // An equal mix with white, about 242 and 187, would give 178.
                EXPECT_NEAR(p[1] * 230.0 / p[0], 120, 2);
                EXPECT_NEAR(p[2] * 230.0 / p[0], 30, 2);
            }
        }
    // Without these counts the loop could pass while hardly meeting a ring or an edge pixel.
    EXPECT_GT(ring, 20);
    EXPECT_GT(edge, 20);
}

TEST_F(Pictures, WelcomeArtFadesInWithItsColoursUntouched) {
    const QImage& background = assets::background().image();
    const auto art = assets::build_welcome_art(background, {4});
    ASSERT_EQ(art.width, 960u);
    ASSERT_EQ(art.height, 240u);
    // The same crop and filter without the fade, as the reference for the colours.
    const auto plain = assets::to_rgba8(assets::resize_to_fill(assets::to_float(background), 960, 240, assets::Filter::Lanczos3));
    for (std::uint32_t y = 0; y < 240; y += 7) {
        // The fade depends on the column alone, so each sampled row must show the same four
        // alphas.
        for (auto [x, alpha] : {std::pair{0u, 0}, std::pair{310u, 127}, std::pair{620u, 255}, std::pair{959u, 255}})
            EXPECT_EQ(art.bytes[(y * 960 + x) * 4 + 3], alpha) << x;
        // Runs from column 0, where the alpha is 0: even there the colour bytes must stay as the
        // resize left them, not be cleared or multiplied.
        for (std::uint32_t x = 0; x < 960; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(art.bytes[(y * 960 + x) * 4 + c], plain[(y * 960 + x) * 4 + c]) << x << "," << y;
    }
}

// Qt's ICO reader returns the first entry; the icon must come from the largest, whatever the order.
TEST_F(Pictures, WindowIconComesFromTheLargestEntry) {
    // Different colours tell which entry the icon was made from.
    QImage small(16, 16, QImage::Format_RGBA8888), large(64, 64, QImage::Format_RGBA8888);
    small.fill(QColor(255, 0, 0));
    large.fill(QColor(0, 0, 255));
    const QByteArray a = png_of(small), b = png_of(large);
    QByteArray ico;
    // Writes the low byte first, as the ICO format wants; put32 builds on it, low half first.
    auto put16 = [&](unsigned v) { ico.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(0), put16(1), put16(2);
    // The first picture starts after the 6-byte header and two 16-byte entries, at 38.
    unsigned offset = 6 + 32;
    // The small picture comes first, so a reader that stops at the first entry would give a red
    // icon.
    for (auto [side, png] : {std::pair{16, &a}, std::pair{64, &b}}) {
        ico.append(char(side)).append(char(side)).append(char(0)).append(char(0));
        // Planes, bits per pixel, the length of the PNG and its place in the file. The offset then
        // moves on by that length, so the pictures must be appended in the same order.
        put16(1), put16(32), put32(unsigned(png->size())), put32(offset);
        offset += unsigned(png->size());
    }
    ico.append(a).append(b);
    auto icon = assets::icon_from_ico({reinterpret_cast<const std::uint8_t*>(ico.constData()), std::size_t(ico.size())});
    ASSERT_TRUE(icon);
    // The 64-pixel entry is brought down to 32; the 16-pixel one is not used.
    EXPECT_EQ(icon->size(), (ui::Size{32, 32}));
    EXPECT_EQ(icon->image().pixelColor(16, 16), QColor(0, 0, 255));

    auto embedded = assets::app_icon();
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->size(), (ui::Size{32, 32}));
    // Empty input gives no icon instead of stopping the process.
    EXPECT_FALSE(assets::icon_from_ico({}));
}

TEST_F(Pictures, OldAddressesGiveTheBuiltInPictures) {
    EXPECT_EQ(assets::legacy_content_image("/images/quillmarsh-hero-final.png"), assets::hero());
    EXPECT_EQ(assets::legacy_content_image("https://quillmarsh.example/x/server-fallback.png"), assets::server_hero());
    EXPECT_FALSE(assets::legacy_content_image("/images/other.png"));
    auto bytes = assets::legacy_content_image_bytes(" /images/quillmarsh-closing-final.png ");
    ASSERT_TRUE(bytes);
    // Compares addresses, not contents: the result must be a view of the embedded bytes
    // themselves, not a copy.
    EXPECT_EQ(bytes->data(), assets::embedded::server_hero_png().data());
    EXPECT_EQ(assets::legacy_content_image_bytes("/a/hero.png")->data(), assets::embedded::hero_png().data());
}

TEST(PicturesDeathTest, BrokenEmbeddedPictureStopsTheProcessWithItsMessage) {
    // In this style the child process starts the test program afresh instead of going on from a
    // bare fork, which would carry over just the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Begins like a PNG but breaks off inside the signature, so decoding must fail.
    const std::uint8_t broken[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    // The second argument is a pattern looked for in what the child writes to its error stream, so
    // dying without the message fails as well.
    EXPECT_DEATH(assets::decode_or_panic(broken, "embedded hero must be a valid image"), "embedded hero must be a valid image");
}

}  // namespace
}  // namespace qm
