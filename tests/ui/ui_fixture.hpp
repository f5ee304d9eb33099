// Shared set-up of the GUI layer's tests: one offscreen QGuiApplication with the bundled fonts, pictures
// made by the tests, the primitives sheet, and pixel comparison.
#pragma once

#include <QImage>
#include <string>

#include "ui/element.hpp"
#include "ui/render.hpp"

namespace qm::ui::testing {

// Creates the application on first use: the offscreen platform with DISPLAY unset (with a display it would
// paint through OpenGL), fontconfig limited to the bundled fonts, and those loaded.
void ensure_app();

// A 160 × 100 picture with features that show how it was scaled and cut: quadrants, a circle, a frame.
ImageHandle test_picture();
SvgHandle test_icon();

inline constexpr Size SHEET_SIZE{1280, 720};
// Every style feature of the layer on one 1280 × 720 page.
Element primitives_sheet();

struct Difference {
    int max_channel = 0;          // the largest difference of one channel, 0..255
    double mean = 0;              // mean absolute difference over all channels
    double share_over = 0;        // share of pixels with a channel differing by more than the threshold
    bool same_size = true;
};
Difference compare(const QImage& a, const QImage& b, int threshold);
std::string describe(const Difference& d);
// Expects the two images to differ by at most `max_mean` on average and to have at most `max_share` of
// pixels differing by more than `threshold`; prints the figures.
void expect_similar(const QImage& a, const QImage& b, int threshold, double max_mean, double max_share);

}  // namespace qm::ui::testing
