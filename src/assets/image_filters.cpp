#include "assets/image_filters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include "assets/picture_geometry.hpp"

namespace qm::assets {
namespace {

// Runs body(begin, end) over [0, count) cut into one slice per thread; the calling thread takes the first.
template <class Body>
void share_rows(std::uint32_t count, Threads threads, const Body& body) {
    const std::uint32_t n = std::clamp<std::uint32_t>(threads.count, 1, std::max<std::uint32_t>(count, 1));
    if (n == 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(n - 1);
    auto slice = [&](std::uint32_t i) { return std::uint32_t(std::uint64_t(count) * i / n); };
    for (std::uint32_t i = 1; i < n; ++i) helpers.emplace_back([&, i] { body(slice(i), slice(i + 1)); });
    body(0, slice(1));
    for (auto& t : helpers) t.join();
}

double sinc(double x) {
    if (x == 0) return 1;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double kernel(Filter f, double x) {
    switch (f) {
        case Filter::Triangle:
            x = std::abs(x);
            return x < 1 ? 1 - x : 0;
        case Filter::Lanczos3: return (x > -3 && x < 3) ? sinc(x) * sinc(x / 3) : 0;
    }
    return 0;
}

double radius(Filter f) { return f == Filter::Triangle ? 1 : 3; }

// dst += w × row over a row of `pixels` RGBA pixels. The four channels of a pixel are written out so that the
// compiler's block vectoriser makes one vector operation of them at -O2; two pixels per step halve the loop's cost.
void add_scaled_row(float* __restrict dst, const float* __restrict row, float w, std::uint32_t pixels) {
    std::uint32_t x = 0;
    for (; x + 2 <= pixels; x += 2, dst += 8, row += 8) {
        dst[0] += w * row[0], dst[1] += w * row[1], dst[2] += w * row[2], dst[3] += w * row[3];
        dst[4] += w * row[4], dst[5] += w * row[5], dst[6] += w * row[6], dst[7] += w * row[7];
    }
    if (x < pixels) dst[0] += w * row[0], dst[1] += w * row[1], dst[2] += w * row[2], dst[3] += w * row[3];
}

// dst = w × row, the same way.
void set_scaled_row(float* __restrict dst, const float* __restrict row, float w, std::uint32_t pixels) {
    for (std::size_t i = 0; i < std::size_t(pixels) * 4; i += 4)
        dst[i] = w * row[i], dst[i + 1] = w * row[i + 1], dst[i + 2] = w * row[i + 2], dst[i + 3] = w * row[i + 3];
}

// dst += w × (a + b), the same way.
void add_scaled_pair(float* __restrict dst, const float* a, const float* b, float w, std::uint32_t pixels) {
    std::uint32_t x = 0;
    for (; x + 2 <= pixels; x += 2, dst += 8, a += 8, b += 8) {
        dst[0] += w * (a[0] + b[0]), dst[1] += w * (a[1] + b[1]), dst[2] += w * (a[2] + b[2]), dst[3] += w * (a[3] + b[3]);
        dst[4] += w * (a[4] + b[4]), dst[5] += w * (a[5] + b[5]), dst[6] += w * (a[6] + b[6]), dst[7] += w * (a[7] + b[7]);
    }
    if (x < pixels) dst[0] += w * (a[0] + b[0]), dst[1] += w * (a[1] + b[1]), dst[2] += w * (a[2] + b[2]), dst[3] += w * (a[3] + b[3]);
}

// For every output pixel along one axis: the first source pixel it reads and its normalised weights.
struct Taps {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;  // `stride` per output pixel
    std::uint32_t stride = 0;
};

Taps taps_for(std::uint32_t in, std::uint32_t out, Filter filter) {
    const double ratio = double(in) / out;
    const double stretch = std::max(1.0, ratio);
    const double support = radius(filter) * stretch;
    Taps t;
    t.stride = std::uint32_t(std::ceil(support)) * 2 + 1;
    t.first.resize(out);
    t.count.resize(out);
    t.weights.assign(std::size_t(out) * t.stride, 0.0f);
    std::vector<double> w(t.stride);
    for (std::uint32_t i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * ratio;
        const auto lo = std::uint32_t(std::max(0.0, std::floor(centre - support + 0.5)));
        const auto hi = std::uint32_t(std::min(double(in), std::floor(centre + support + 0.5)));
        const std::uint32_t n = std::min(hi > lo ? hi - lo : 0, t.stride);
        double total = 0;
        for (std::uint32_t k = 0; k < n; ++k) total += w[k] = kernel(filter, (lo + k + 0.5 - centre) / stretch);
        float* dst = &t.weights[std::size_t(i) * t.stride];
        for (std::uint32_t k = 0; k < n; ++k) dst[k] = float(total != 0 ? w[k] / total : w[k]);
        t.first[i] = lo;
        t.count[i] = n;
    }
    return t;
}

FloatImage resample_rows(const FloatImage& src, std::uint32_t width, Filter filter, Threads threads) {
    const Taps taps = taps_for(src.width, width, filter);
    FloatImage out = FloatImage::unset(width, src.height);
    share_rows(src.height, threads, [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t y = begin; y < end; ++y) {
            const float* in = src.row(y);
            float* dst = out.row(y);
            for (std::uint32_t x = 0; x < width; ++x) {
                const float* w = &taps.weights[std::size_t(x) * taps.stride];
                const float* p = in + std::size_t(taps.first[x]) * 4;
                float r = 0, g = 0, b = 0, a = 0;
                for (std::uint32_t k = 0; k < taps.count[x]; ++k, p += 4) {
                    r += w[k] * p[0];
                    g += w[k] * p[1];
                    b += w[k] * p[2];
                    a += w[k] * p[3];
                }
                float* o = dst + std::size_t(x) * 4;
                o[0] = r;
                o[1] = g;
                o[2] = b;
                o[3] = a;
            }
        }
    });
    return out;
}

FloatImage resample_columns(const FloatImage& src, std::uint32_t height, Filter filter, Threads threads) {
    const Taps taps = taps_for(src.height, height, filter);
    FloatImage out = FloatImage::blank(src.width, height);
    share_rows(height, threads, [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t y = begin; y < end; ++y) {
            const float* w = &taps.weights[std::size_t(y) * taps.stride];
            float* dst = out.row(y);
            for (std::uint32_t k = 0; k < taps.count[y]; ++k) add_scaled_row(dst, src.row(taps.first[y] + k), w[k], src.width);
        }
    });
    return out;
}

FloatImage crop(const FloatImage& src, PixelRect r) {
    FloatImage out = FloatImage::unset(r.width, r.height);
    for (std::uint32_t y = 0; y < r.height; ++y)
        std::copy_n(src.at(r.x, r.y + y), std::size_t(r.width) * 4, out.row(y));
    return out;
}

std::vector<float> gaussian_weights(float sigma) {
    const std::uint32_t taps = gaussian_taps(sigma);
    const int half = int(taps / 2);
    std::vector<double> w(taps);
    double total = 0;
    for (int k = -half; k <= half; ++k) total += w[k + half] = std::exp(-double(k) * k / (2.0 * sigma * sigma));
    std::vector<float> out(taps);
    for (std::uint32_t i = 0; i < taps; ++i) out[i] = float(w[i] / total);
    return out;
}

FloatImage blur_rows(const FloatImage& src, const std::vector<float>& weights, Threads threads) {
    const std::uint32_t half = std::uint32_t(weights.size() / 2);
    const std::uint32_t w = src.width;
    FloatImage out = FloatImage::unset(w, src.height);
    share_rows(src.height, threads, [&](std::uint32_t begin, std::uint32_t end) {
        std::vector<float> padded((std::size_t(w) + 2 * half) * 4);
        for (std::uint32_t y = begin; y < end; ++y) {
            const float* in = src.row(y);
            for (std::uint32_t i = 0; i < half; ++i) {
                std::copy_n(in, 4, &padded[std::size_t(i) * 4]);
                std::copy_n(in + std::size_t(w - 1) * 4, 4, &padded[(std::size_t(w) + half + i) * 4]);
            }
            std::copy_n(in, std::size_t(w) * 4, &padded[std::size_t(half) * 4]);
            float* dst = out.row(y);
            const float* centre = &padded[std::size_t(half) * 4];
            set_scaled_row(dst, centre, weights[half], w);
            // The kernel is symmetric: the two pixels at the same distance share their weight.
            for (std::uint32_t k = 1; k <= half; ++k)
                add_scaled_pair(dst, centre - std::size_t(k) * 4, centre + std::size_t(k) * 4, weights[half + k], w);
        }
    });
    return out;
}

FloatImage blur_columns(const FloatImage& src, const std::vector<float>& weights, Threads threads) {
    const int half = int(weights.size() / 2);
    const int last = int(src.height) - 1;
    FloatImage out = FloatImage::unset(src.width, src.height);
    share_rows(src.height, threads, [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t y = begin; y < end; ++y) {
            float* dst = out.row(y);
            auto row = [&](int k) { return src.row(std::uint32_t(std::clamp(int(y) + k, 0, last))); };
            set_scaled_row(dst, row(0), weights[std::size_t(half)], src.width);
            // The kernel is symmetric: the two rows at the same distance share their weight.
            for (int k = 1; k <= half; ++k) add_scaled_pair(dst, row(-k), row(k), weights[std::size_t(half + k)], src.width);
        }
    });
    return out;
}

}  // namespace

FloatImage FloatImage::blank(std::uint32_t width, std::uint32_t height) {
    FloatImage image{width, height, {}};
    image.pixels.assign(std::size_t(width) * height * 4, 0.0f);
    return image;
}

FloatImage FloatImage::unset(std::uint32_t width, std::uint32_t height) {
    FloatImage image{width, height, {}};
    image.pixels.resize(std::size_t(width) * height * 4);
    return image;
}

Threads Threads::warm_up() { return {std::clamp(std::thread::hardware_concurrency(), 1u, 4u)}; }

FloatImage from_rgba8(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    FloatImage out = FloatImage::blank(width, height);
    const std::size_t n = std::min(out.pixels.size(), rgba.size());
    for (std::size_t i = 0; i < n; ++i) out.pixels[i] = float(rgba[i]) / 255.0f;
    return out;
}

// Half away from zero; the sum is exact in double precision, so no float just below a half rounds up. Not a
// number counts as 0.
std::uint8_t to_8bit(float v) {
    const float clamped = v > 0 ? std::min(v, 1.0f) : 0.0f;
    return std::uint8_t(double(clamped * 255.0f) + 0.5);
}

std::vector<std::uint8_t> to_rgba8(const FloatImage& image) {
    std::vector<std::uint8_t> out(image.pixels.size());
    std::transform(image.pixels.begin(), image.pixels.end(), out.begin(), to_8bit);
    return out;
}

void premultiply(FloatImage& image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        float* p = &image.pixels[i];
        p[0] *= p[3];
        p[1] *= p[3];
        p[2] *= p[3];
    }
}

void unpremultiply(FloatImage& image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        float* p = &image.pixels[i];
        const float a = std::clamp(p[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) p[c] = a > 0 ? std::clamp(p[c] / a, 0.0f, 1.0f) : 0.0f;
        p[3] = a;
    }
}

FloatImage resize_exact(const FloatImage& image, std::uint32_t width, std::uint32_t height, Filter filter,
                        Threads threads) {
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    if (image.width == 0 || image.height == 0) return FloatImage::blank(width, height);
    if (width == image.width && height == image.height) return image;
    if (width == image.width) return resample_columns(image, height, filter, threads);
    FloatImage rows = resample_rows(image, width, filter, threads);
    if (height == image.height) return rows;
    return resample_columns(rows, height, filter, threads);
}

FloatImage resize_to_fill(const FloatImage& image, std::uint32_t width, std::uint32_t height, Filter filter,
                          Threads threads) {
    const PixelSize scaled = fill_size({image.width, image.height}, {width, height});
    FloatImage big = resize_exact(image, scaled.width, scaled.height, filter, threads);
    const bool taller = std::uint64_t(width) * big.height > std::uint64_t(big.width) * height;
    PixelRect keep = taller ? PixelRect{0, (big.height - std::min(big.height, height)) / 2, width, height}
                            : PixelRect{(big.width - std::min(big.width, width)) / 2, 0, width, height};
    keep.width = std::min(keep.width, big.width - keep.x);
    keep.height = std::min(keep.height, big.height - keep.y);
    return crop(big, keep);
}

std::uint32_t gaussian_taps(float sigma) {
    const double exact = ((double(sigma) - 0.8) / 0.3 + 1) * 2 + 1;
    auto taps = std::uint32_t(std::max(3.0, std::floor(exact)));
    return taps % 2 == 0 ? taps + 1 : taps;
}

FloatImage gaussian_blur(const FloatImage& image, float sigma, Threads threads) {
    if (image.width == 0 || image.height == 0) return image;
    const std::vector<float> weights = gaussian_weights(sigma);
    return blur_columns(blur_rows(image, weights, threads), weights, threads);
}

}  // namespace qm::assets
