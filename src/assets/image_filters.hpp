// The picture filters the derived pictures are made with: an exact separable resampler (triangle and
// Lanczos-3), resize-to-fill, and a separable Gaussian blur. They work on float RGBA from start to end and the
// caller converts to 8 bits once, at the end; rows are shared out over a few threads.
//
// Qt's scaling is not used: its smooth scaling is not a triangle filter (on the hero's fit it differs by up to
// 24 of 255 levels at an edge), and it has neither Lanczos-3 nor a Gaussian blur of a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "assets/picture_geometry.hpp"
#include "platform/work_memory.hpp"

namespace qm::assets {

// An allocator that leaves new values unset, so a picture that is about to be written whole is not cleared
// first. A megabyte or more comes from the platform's work memory: large pages make filling it cheap.
template <class T>
struct LeftUnset : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = LeftUnset<U>;
    };
    using std::allocator<T>::allocator;
    static constexpr std::size_t LARGE = std::size_t(1) << 20;
    T* allocate(std::size_t n) {
        if (n < LARGE / sizeof(T)) return std::allocator<T>::allocate(n);
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (void* memory = platform::map_work_memory(n * sizeof(T))) return static_cast<T*>(memory);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t n) {
        if (n < LARGE / sizeof(T)) return std::allocator<T>::deallocate(p, n);
        platform::unmap_work_memory(p, n * sizeof(T));
    }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Four floats per pixel (r, g, b, a), row by row from the top.
struct FloatImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float, LeftUnset<float>> pixels;  // width × height × 4

    static FloatImage blank(std::uint32_t width, std::uint32_t height);  // every value 0
    static FloatImage unset(std::uint32_t width, std::uint32_t height);  // to be written whole
    float* row(std::uint32_t y) { return pixels.data() + std::size_t(y) * width * 4; }
    const float* row(std::uint32_t y) const { return pixels.data() + std::size_t(y) * width * 4; }
    const float* at(std::uint32_t x, std::uint32_t y) const { return row(y) + std::size_t(x) * 4; }
};

// 8-bit channels to 0..1 (v / 255). The byte count must be width × height × 4.
FloatImage from_rgba8(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// round(clamp(v, 0, 1) × 255) for every channel.
std::uint8_t to_8bit(float v);
std::vector<std::uint8_t> to_rgba8(const FloatImage& image);

// Colour times alpha, and back: a = clamp(alpha, 0, 1); with a > 0 each colour channel becomes
// clamp(channel / a, 0, 1), else 0; alpha becomes a.
void premultiply(FloatImage& image);
void unpremultiply(FloatImage& image);

enum class Filter : std::uint8_t {
    Triangle,  // 1 − |x| for |x| < 1
    Lanczos3,  // sinc(x) · sinc(x / 3) for |x| < 3
};

// The threads a filter shares its rows over, the calling thread included (at least 1).
struct Threads {
    unsigned count = 1;
    static Threads warm_up();  // a few, as many as the machine has cores, at most four
};

// One axis of a separable filter: each output pixel is a weighted sum of `count` consecutive source pixels
// from `first`. The tables below make them; `then` chains two, so that a picture is read once per axis.
struct AxisTaps {
    std::uint32_t source = 0;  // source pixels along the axis
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;  // `stride` per output pixel
    std::uint32_t stride = 0;

    std::uint32_t size() const { return std::uint32_t(first.size()); }
    static AxisTaps resample(std::uint32_t source, std::uint32_t size, Filter filter);  // as resize_exact
    static AxisTaps gaussian(std::uint32_t size, float sigma);                        // as gaussian_blur
    AxisTaps then(const AxisTaps& next) const;  // this axis's output through `next`
    AxisTaps slice(std::uint32_t begin, std::uint32_t size) const;  // output pixels [begin, begin + size)
};

// Gives row y of the source (width × 4 floats): a pointer into a picture, or `scratch` (room for one row) filled.
using RowSource = std::function<const float*(std::uint32_t y, float* scratch)>;
// Takes finished output row y; called from the threads the rows are shared over, each row once.
using RowSink = std::function<void(std::uint32_t y, const float* row)>;

// A separable filter: every source row the output needs goes through `across`, then, when `blur` is not empty,
// through that symmetric kernel (an odd count of weights, the row's end pixels repeated past its ends); the
// output rows come from those rows through `down`. A blur after a resize is kept apart from it across the rows:
// its weights are the same for every pixel, so whole runs of pixels go through it at once.
struct Separable {
    AxisTaps across;
    std::vector<float> blur;
    AxisTaps down;
};

// The weights of gaussian_blur for σ, normalised.
std::vector<float> gaussian_kernel(float sigma);

// Runs the filter and hands each output row to the sink. Output rows are shared out over the threads; each
// thread keeps only the source rows its next output row reads, so no picture-sized buffer is made in between.
void run_separable(const RowSource& source, const Separable& filter, Threads threads, const RowSink& sink);

// Resamples to exactly width × height (each at least 1). Output pixel i lies centred on (i + 0.5) × ratio of the
// source (ratio = source size / output size); the kernel is stretched by the ratio when it shrinks, its support
// is radius × max(1, ratio), and the weights are normalised again where the picture's edge cuts taps. An axis
// whose size does not change is left as it is.
FloatImage resize_exact(const FloatImage& image, std::uint32_t width, std::uint32_t height, Filter filter,
                        Threads threads = {});

// Scales to cover width × height (by the larger of the two ratios, sides rounded, at least 1) and keeps the
// centre: rows from (scaled height − height) / 2 when the scaled picture is relatively taller, else columns from
// (scaled width − width) / 2 (integer halves).
FloatImage resize_to_fill(const FloatImage& image, std::uint32_t width, std::uint32_t height, Filter filter,
                          Threads threads = {});

// The two axes of resize_to_fill: the scaled picture's kept columns and rows.
struct FillTaps {
    AxisTaps across;
    AxisTaps down;
};
FillTaps fill_taps(PixelSize picture, PixelSize box, Filter filter);

// The taps of the Gaussian for σ: ⌊((σ − 0.8) / 0.3 + 1) × 2 + 1⌋, at least 3, raised by one when even.
std::uint32_t gaussian_taps(float sigma);

// A separable Gaussian with that many taps per axis, weights exp(−k² / 2σ²) for k in ±(taps − 1) / 2,
// normalised. Past the picture's edges the nearest pixel repeats: a dark border would darken the glass
// panels that touch the window's edges.
FloatImage gaussian_blur(const FloatImage& image, float sigma, Threads threads = {});

}  // namespace qm::assets
