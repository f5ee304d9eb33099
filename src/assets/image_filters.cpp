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

// Four floats, one RGBA pixel, as one vector operation; loads and stores may be unaligned.
typedef float Pixel __attribute__((vector_size(16), aligned(4)));
// Four pixels at once: one operation where the processor has 16-float vectors, else a few.
typedef float Block __attribute__((vector_size(64), aligned(4)));

Pixel load(const float* p) { return *reinterpret_cast<const Pixel*>(p); }
void store(float* p, Pixel v) { *reinterpret_cast<Pixel*>(p) = v; }
// Blocks pass by value only into these helpers, which are always inlined into the loops below, so a block never
// crosses a call: the calling convention the compiler warns about (it differs with the vector unit) never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::always_inline]] inline Block load_block(const float* p) { return *reinterpret_cast<const Block*>(p); }
[[gnu::always_inline]] inline void store_block(float* p, Block v) { *reinterpret_cast<Block*>(p) = v; }

// The hot loops are built for the wider vector units too, and the widest the processor has runs. (The choice is
// made when the program loads, through an indirect function that Windows programs cannot have: there the
// loops are built once, for the baseline.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(_WIN32)
#define QM_WIDE_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define QM_WIDE_VECTORS
#endif

AxisTaps taps_for(std::uint32_t in, std::uint32_t out, Filter filter) {
    const double ratio = double(in) / out;
    const double stretch = std::max(1.0, ratio);
    const double support = radius(filter) * stretch;
    AxisTaps t;
    t.source = in;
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

// Every output pixel is its source pixel (weight 1: the values pass unchanged).
AxisTaps identity(std::uint32_t n) {
    AxisTaps t;
    t.source = n;
    t.stride = 1;
    t.first.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) t.first[i] = i;
    t.count.assign(n, 1);
    t.weights.assign(n, 1.0f);
    return t;
}

std::vector<double> gaussian_weights(float sigma) {
    const std::uint32_t taps = gaussian_taps(sigma);
    const int half = int(taps / 2);
    std::vector<double> w(taps);
    double total = 0;
    for (int k = -half; k <= half; ++k) total += w[k + half] = std::exp(-double(k) * k / (2.0 * sigma * sigma));
    for (double& v : w) v /= total;
    return w;
}

// The rows one output row reads from a ring of finished source rows: the ring holds the last `rows` rows made.
struct Ring {
    std::uint32_t rows = 0;
    std::uint32_t width = 0;  // pixels per row
    std::vector<float, LeftUnset<float>> values;
    float* row(std::uint32_t y) { return values.data() + std::size_t(y % rows) * width * 4; }
};

// The ring's size for output rows [begin, end): the most rows any of them needs at once, counting the rows
// made ahead for an earlier one.
std::uint32_t ring_rows(const AxisTaps& down, std::uint32_t begin, std::uint32_t end) {
    std::uint32_t made = 0, most = 1;
    for (std::uint32_t y = begin; y < end; ++y) {
        made = std::max(made, down.first[y] + down.count[y]);
        most = std::max(most, made - std::min(made, down.first[y]));
    }
    return most;
}

// One source row through the horizontal taps.
QM_WIDE_VECTORS void filter_across(const float* in, const AxisTaps& across, float* out) {
    for (std::uint32_t x = 0; x < across.size(); ++x) {
        const float* w = &across.weights[std::size_t(x) * across.stride];
        const float* p = in + std::size_t(across.first[x]) * 4;
        // Four sums in turn, so that each addition need not wait for the one before.
        Pixel s0{}, s1{}, s2{}, s3{};
        const std::uint32_t n = across.count[x];
        std::uint32_t k = 0;
        for (; k + 4 <= n; k += 4, p += 16) {
            s0 += w[k] * load(p);
            s1 += w[k + 1] * load(p + 4);
            s2 += w[k + 2] * load(p + 8);
            s3 += w[k + 3] * load(p + 12);
        }
        for (; k < n; ++k, p += 4) s0 += w[k] * load(p);
        store(out + std::size_t(x) * 4, (s0 + s1) + (s2 + s3));
    }
}

// One output row from the ring's rows through the vertical taps, eight pixels at a time.
QM_WIDE_VECTORS void filter_down(const float* const* rows, std::uint32_t count, const float* w, float* out,
                                 std::size_t values) {
    std::size_t i = 0;
    for (; i + 32 <= values; i += 32) {
        Block a{}, b{};
        for (std::uint32_t k = 0; k < count; ++k) {
            a += w[k] * load_block(rows[k] + i);
            b += w[k] * load_block(rows[k] + i + 16);
        }
        store_block(out + i, a), store_block(out + i + 16, b);
    }
    for (; i < values; i += 4) {
        Pixel a{};
        for (std::uint32_t k = 0; k < count; ++k) a += w[k] * load(rows[k] + i);
        store(out + i, a);
    }
}

// A row through a symmetric kernel of 2 × half + 1 weights: `centre` has `half` pixels of room on either side,
// which hold copies of the end pixels. The two pixels at the same distance share their weight.
QM_WIDE_VECTORS void blur_row(const float* centre, const float* kernel, std::uint32_t half, float* out,
                              std::size_t values) {
    const float* k0 = kernel + half;
    std::size_t i = 0;
    for (; i + 32 <= values; i += 32) {
        const float* c = centre + i;
        Block a = k0[0] * load_block(c), b = k0[0] * load_block(c + 16);
        for (std::uint32_t k = 1; k <= half; ++k) {
            const std::size_t d = std::size_t(k) * 4;
            a += k0[k] * (load_block(c - d) + load_block(c + d));
            b += k0[k] * (load_block(c - d + 16) + load_block(c + d + 16));
        }
        store_block(out + i, a), store_block(out + i + 16, b);
    }
    for (; i < values; i += 4) {
        const float* c = centre + i;
        Pixel a = k0[0] * load(c);
        for (std::uint32_t k = 1; k <= half; ++k) a += k0[k] * (load(c - std::size_t(k) * 4) + load(c + std::size_t(k) * 4));
        store(out + i, a);
    }
}

// The part of the scaled picture that resize_to_fill keeps.
PixelRect fill_keep(PixelSize scaled, PixelSize box) {
    const bool taller = std::uint64_t(box.width) * scaled.height > std::uint64_t(scaled.width) * box.height;
    PixelRect keep = taller ? PixelRect{0, (scaled.height - std::min(scaled.height, box.height)) / 2, box.width, box.height}
                            : PixelRect{(scaled.width - std::min(scaled.width, box.width)) / 2, 0, box.width, box.height};
    keep.width = std::min(keep.width, scaled.width - keep.x);
    keep.height = std::min(keep.height, scaled.height - keep.y);
    return keep;
}

FloatImage crop(const FloatImage& src, PixelRect r) {
    FloatImage out = FloatImage::unset(r.width, r.height);
    for (std::uint32_t y = 0; y < r.height; ++y)
        std::copy_n(src.at(r.x, r.y + y), std::size_t(r.width) * 4, out.row(y));
    return out;
}

RowSource rows_of(const FloatImage& image) {
    return [&image](std::uint32_t y, float*) { return image.row(y); };
}

FloatImage collect(const RowSource& source, const Separable& filter, Threads threads) {
    FloatImage out = FloatImage::unset(filter.across.size(), filter.down.size());
    run_separable(source, filter, threads, [&](std::uint32_t y, const float* row) {
        std::copy_n(row, std::size_t(out.width) * 4, out.row(y));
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

AxisTaps AxisTaps::resample(std::uint32_t source, std::uint32_t size, Filter filter) {
    return size == source ? identity(size) : taps_for(source, size, filter);
}

AxisTaps AxisTaps::gaussian(std::uint32_t size, float sigma) {
    const std::vector<double> g = gaussian_weights(sigma);
    const int half = int(g.size() / 2);
    const int last = int(size) - 1;
    AxisTaps t;
    t.source = size;
    t.stride = std::min<std::uint32_t>(std::uint32_t(g.size()), std::max<std::uint32_t>(size, 1));
    t.first.resize(size);
    t.count.resize(size);
    t.weights.assign(std::size_t(size) * t.stride, 0.0f);
    std::vector<double> w;
    for (int i = 0; i < int(size); ++i) {
        // Past the edges the nearest pixel repeats: its weight takes the taps that fall outside.
        const int lo = std::max(0, i - half), hi = std::min(last, i + half);
        w.assign(std::size_t(hi - lo + 1), 0.0);
        for (int k = -half; k <= half; ++k) w[std::size_t(std::clamp(i + k, 0, last) - lo)] += g[std::size_t(k + half)];
        t.first[std::size_t(i)] = std::uint32_t(lo);
        t.count[std::size_t(i)] = std::uint32_t(w.size());
        std::transform(w.begin(), w.end(), &t.weights[std::size_t(i) * t.stride], [](double v) { return float(v); });
    }
    return t;
}

AxisTaps AxisTaps::then(const AxisTaps& next) const {
    AxisTaps t;
    t.source = source;
    t.first.resize(next.size());
    t.count.resize(next.size());
    std::vector<std::vector<double>> rows(next.size());
    for (std::uint32_t i = 0; i < next.size(); ++i) {
        std::uint32_t lo = UINT32_MAX, hi = 0;
        for (std::uint32_t k = 0; k < next.count[i]; ++k) {
            const std::uint32_t m = next.first[i] + k;
            if (count[m] == 0) continue;
            lo = std::min(lo, first[m]);
            hi = std::max(hi, first[m] + count[m]);
        }
        if (lo >= hi) lo = hi = 0;
        rows[i].assign(hi - lo, 0.0);
        for (std::uint32_t k = 0; k < next.count[i]; ++k) {
            const std::uint32_t m = next.first[i] + k;
            const double wk = next.weights[std::size_t(i) * next.stride + k];
            for (std::uint32_t j = 0; j < count[m]; ++j)
                rows[i][first[m] + j - lo] += wk * weights[std::size_t(m) * stride + j];
        }
        t.first[i] = lo;
        t.count[i] = hi - lo;
        t.stride = std::max(t.stride, hi - lo);
    }
    t.weights.assign(std::size_t(next.size()) * t.stride, 0.0f);
    for (std::uint32_t i = 0; i < next.size(); ++i)
        std::transform(rows[i].begin(), rows[i].end(), &t.weights[std::size_t(i) * t.stride], [](double v) { return float(v); });
    return t;
}

AxisTaps AxisTaps::slice(std::uint32_t begin, std::uint32_t n) const {
    AxisTaps t;
    t.source = source;
    t.stride = stride;
    t.first.assign(first.begin() + begin, first.begin() + begin + n);
    t.count.assign(count.begin() + begin, count.begin() + begin + n);
    t.weights.assign(weights.begin() + std::ptrdiff_t(begin) * stride, weights.begin() + std::ptrdiff_t(begin + n) * stride);
    return t;
}

std::vector<float> gaussian_kernel(float sigma) {
    const std::vector<double> g = gaussian_weights(sigma);
    return {g.begin(), g.end()};
}

void run_separable(const RowSource& source, const Separable& filter, Threads threads, const RowSink& sink) {
    const AxisTaps& across = filter.across;
    const AxisTaps& down = filter.down;
    const std::uint32_t width = across.size();
    const std::size_t values = std::size_t(width) * 4;
    const auto half = std::uint32_t(filter.blur.size() / 2);
    // A few rows per thread at least: starting a thread costs more than a handful of rows.
    threads.count = std::min(threads.count, std::max<std::uint32_t>(1, down.size() / 32));
    share_rows(down.size(), threads, [&](std::uint32_t begin, std::uint32_t end) {
        Ring ring;
        ring.rows = ring_rows(down, begin, end);
        ring.width = width;
        ring.values.resize(std::size_t(ring.rows) * values);
        std::vector<float, LeftUnset<float>> scratch(std::size_t(across.source) * 4);
        std::vector<float, LeftUnset<float>> padded(filter.blur.empty() ? 0 : values + std::size_t(half) * 8);
        std::vector<float, LeftUnset<float>> out(values);
        std::vector<const float*> rows;
        // One source row into the ring, through the taps and the blur.
        auto make = [&](std::uint32_t r) {
            const float* in = source(r, scratch.data());
            if (filter.blur.empty()) return filter_across(in, across, ring.row(r));
            float* centre = padded.data() + std::size_t(half) * 4;
            filter_across(in, across, centre);
            for (std::uint32_t k = 1; k <= half; ++k) {
                std::copy_n(centre, 4, centre - std::size_t(k) * 4);
                std::copy_n(centre + values - 4, 4, centre + values + std::size_t(k - 1) * 4);
            }
            blur_row(centre, filter.blur.data(), half, ring.row(r), values);
        };
        std::uint32_t made = 0;  // source rows below this one are in the ring (the last ring.rows of them)
        for (std::uint32_t y = begin; y < end; ++y) {
            const std::uint32_t first = down.first[y], count = down.count[y];
            for (std::uint32_t r = std::max(made, first); r < first + count; ++r) make(r);
            made = std::max(made, first + count);
            rows.resize(count);
            for (std::uint32_t k = 0; k < count; ++k) rows[k] = ring.row(first + k);
            filter_down(rows.data(), count, &down.weights[std::size_t(y) * down.stride], out.data(), values);
            sink(y, out.data());
        }
    });
}

FloatImage resize_exact(const FloatImage& image, std::uint32_t width, std::uint32_t height, Filter filter,
                        Threads threads) {
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    if (image.width == 0 || image.height == 0) return FloatImage::blank(width, height);
    if (width == image.width && height == image.height) return image;
    return collect(rows_of(image),
                   {AxisTaps::resample(image.width, width, filter), {}, AxisTaps::resample(image.height, height, filter)},
                   threads);
}

FillTaps fill_taps(PixelSize picture, PixelSize box, Filter filter) {
    const PixelSize scaled = fill_size(picture, box);
    const PixelRect keep = fill_keep(scaled, box);
    return {AxisTaps::resample(picture.width, scaled.width, filter).slice(keep.x, keep.width),
            AxisTaps::resample(picture.height, scaled.height, filter).slice(keep.y, keep.height)};
}

FloatImage resize_to_fill(const FloatImage& image, std::uint32_t width, std::uint32_t height, Filter filter,
                          Threads threads) {
    if (image.width == 0 || image.height == 0) {
        const PixelSize scaled = fill_size({image.width, image.height}, {width, height});
        const PixelSize big{std::max<std::uint32_t>(scaled.width, 1), std::max<std::uint32_t>(scaled.height, 1)};
        return crop(FloatImage::blank(big.width, big.height), fill_keep(big, {width, height}));
    }
    const FillTaps taps = fill_taps({image.width, image.height}, {width, height}, filter);
    return collect(rows_of(image), {taps.across, {}, taps.down}, threads);
}

std::uint32_t gaussian_taps(float sigma) {
    const double exact = ((double(sigma) - 0.8) / 0.3 + 1) * 2 + 1;
    auto taps = std::uint32_t(std::max(3.0, std::floor(exact)));
    return taps % 2 == 0 ? taps + 1 : taps;
}

FloatImage gaussian_blur(const FloatImage& image, float sigma, Threads threads) {
    if (image.width == 0 || image.height == 0) return image;
    return collect(rows_of(image), {AxisTaps::resample(image.width, image.width, Filter::Triangle), gaussian_kernel(sigma),
                                    AxisTaps::gaussian(image.height, sigma)},
                   threads);
}

}  // namespace qm::assets
