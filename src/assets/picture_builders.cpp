#include "assets/picture_builders.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QRgb>

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/work_memory.hpp"

namespace qm::assets {
namespace {

Rgba8 to_rgba8_picture(const FloatImage& image) { return {image.width, image.height, to_rgba8(image)}; }

// Ends the process for a broken build. `panic` belongs to the process entry, above this module, so the stop
// goes through the terminate handler that the entry's panic hook installs: std::terminate runs while the error
// is the current exception, and the hook reports "uncaught exception: " with the message to standard error and
// the panic log.
[[noreturn]] void stop_for_broken_build(std::string_view message) {
    try {
        throw std::runtime_error(std::string(message));
    } catch (...) {
        std::terminate();
    }
}

// A picture of that size and format in work memory that it owns; null when there is none to give.
QImage work_image(QSize size, QImage::Format format) {
    if (size.isEmpty() || format == QImage::Format_Invalid) return {};
    const QImage probe(1, 1, format);
    const int depth = probe.depth();
    if (depth == 0 || depth % 8 != 0) return {};
    const auto line = qsizetype((std::size_t(size.width()) * std::size_t(depth / 8) + 3) / 4 * 4);
    const std::size_t bytes = std::size_t(line) * std::size_t(size.height());
    void* memory = platform::map_work_memory(bytes);
    if (memory == nullptr) return {};
    struct Owned {
        void* memory;
        std::size_t bytes;
    };
    return QImage(
        static_cast<uchar*>(memory), size.width(), size.height(), line, format,
        [](void* info) {
            const auto* owned = static_cast<Owned*>(info);
            platform::unmap_work_memory(owned->memory, owned->bytes);
            delete owned;
        },
        new Owned{memory, bytes});
}

}  // namespace

// Decoded into work memory when the reader tells the size and format first (it then fills that picture instead
// of making its own): a few large pages to fill instead of thousands of small ones.
QImage decode_or_panic(std::span<const std::uint8_t> bytes, std::string_view message) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = work_image(reader.size(), reader.imageFormat());
    if (!reader.read(&image) || image.isNull()) stop_for_broken_build(message);
    return image;
}

namespace {

// v / 255 for every 8-bit value.
const std::array<float, 256>& unit_values() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = float(i) / 255.0f;
        return t;
    }();
    return table;
}

bool opaque(const QImage& image) {
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

// The picture's rows as straight RGBA floats, each converted when a filter reads it: a picture-sized float copy
// would cost more in fresh memory than the conversion itself. Pixels held as 0xAARRGGBB words are read in place
// (premultiplied ones only when every pixel is opaque, where the two forms agree); other formats go through one
// conversion to RGBA bytes.
RowSource float_rows(const QImage& image) {
    const QImage::Format format = image.format();
    const bool words = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                       (format == QImage::Format_ARGB32_Premultiplied && opaque(image));
    const QImage held = words ? image : image.convertToFormat(QImage::Format_RGBA8888);
    const auto width = std::size_t(held.width());
    if (words)
        return [held, width](std::uint32_t y, float* row) -> const float* {
            const auto& unit = unit_values();
            const auto* line = reinterpret_cast<const QRgb*>(held.constScanLine(int(y)));
            for (std::size_t x = 0; x < width; ++x) {
                const QRgb p = line[x];
                row[x * 4] = unit[std::size_t(qRed(p))];
                row[x * 4 + 1] = unit[std::size_t(qGreen(p))];
                row[x * 4 + 2] = unit[std::size_t(qBlue(p))];
                row[x * 4 + 3] = unit[std::size_t(qAlpha(p))];
            }
            return row;
        };
    return [held, width](std::uint32_t y, float* row) -> const float* {
        const auto& unit = unit_values();
        const uchar* line = held.constScanLine(int(y));
        for (std::size_t i = 0; i < width * 4; ++i) row[i] = unit[line[i]];
        return row;
    };
}

// The filter's output converted to 8 bits row by row, as the threads finish them.
Rgba8 filtered_rgba8(const QImage& source, const Separable& filter, Threads threads) {
    Rgba8 out{filter.across.size(), filter.down.size(),
              std::vector<std::uint8_t>(std::size_t(filter.across.size()) * filter.down.size() * 4)};
    const std::size_t values = std::size_t(out.width) * 4;
    run_separable(float_rows(source), filter, threads, [&](std::uint32_t y, const float* row) {
        std::transform(row, row + values, out.bytes.data() + y * values, to_8bit);
    });
    return out;
}

// The fit and the blur run as one filter: the picture is read once, and no full-size float copy of it or of the
// fitted picture is made. Down the columns the fit and the blur are one set of taps.
Separable frosted_filter(const QImage& source, PixelSize box, float sigma) {
    const PixelSize size{std::uint32_t(source.width()), std::uint32_t(source.height())};
    const PixelSize fitted = fit_inside(size, box);
    return {AxisTaps::resample(size.width, fitted.width, Filter::Triangle), gaussian_kernel(sigma),
            AxisTaps::resample(size.height, fitted.height, Filter::Triangle).then(AxisTaps::gaussian(fitted.height, sigma))};
}

}  // namespace

FloatImage to_float(const QImage& image) {
    FloatImage out = FloatImage::unset(std::uint32_t(image.width()), std::uint32_t(image.height()));
    if (image.isNull()) return out;
    const RowSource rows = float_rows(image);
    for (std::uint32_t y = 0; y < out.height; ++y) rows(y, out.row(y));
    return out;
}

ui::ImageHandle to_handle(const Rgba8& picture) {
    return ui::ImageHandle::from_rgba(picture.width, picture.height, picture.bytes).value_or(ui::ImageHandle{});
}

Rgba8 build_frosted(const QImage& source, PixelSize box, float sigma, Threads threads) {
    if (source.isNull()) return {};
    return filtered_rgba8(source, frosted_filter(source, box, sigma), threads);
}

// Written straight in the handle's own form (premultiplied ARGB words, the conversion Qt makes of the 8-bit
// values), in work memory that the picture owns: no 8-bit copy and no conversion of the whole picture after.
ui::ImageHandle build_frosted_handle(const QImage& source, PixelSize box, float sigma, Threads threads) {
    if (source.isNull()) return {};
    const Separable filter = frosted_filter(source, box, sigma);
    const std::uint32_t width = filter.across.size(), height = filter.down.size();
    const std::size_t bytes = std::size_t(width) * height * 4;
    void* memory = platform::map_work_memory(bytes);
    if (memory == nullptr) return to_handle(filtered_rgba8(source, filter, threads));
    auto* words = static_cast<QRgb*>(memory);
    run_separable(float_rows(source), filter, threads, [&](std::uint32_t y, const float* row) {
        QRgb* line = words + std::size_t(y) * width;
        for (std::uint32_t x = 0; x < width; ++x, row += 4)
            line[x] = qPremultiply(qRgba(to_8bit(row[0]), to_8bit(row[1]), to_8bit(row[2]), to_8bit(row[3])));
    });
    struct Owned {
        void* memory;
        std::size_t bytes;
    };
    const QImage image(
        static_cast<uchar*>(memory), int(width), int(height), qsizetype(width) * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            const auto* owned = static_cast<Owned*>(info);
            platform::unmap_work_memory(owned->memory, owned->bytes);
            delete owned;
        },
        new Owned{memory, bytes});
    return ui::ImageHandle::from_image(image);
}

// Only the kept rows and columns of the scaled background are computed.
Rgba8 build_welcome_art(const QImage& background, Threads threads) {
    if (background.isNull()) return {};
    const FillTaps taps =
        fill_taps({std::uint32_t(background.width()), std::uint32_t(background.height())}, {960, 240}, Filter::Lanczos3);
    Rgba8 art = filtered_rgba8(background, {taps.across, {}, taps.down}, threads);
    for (std::uint32_t y = 0; y < art.height; ++y)
        for (std::uint32_t x = 0; x < art.width; ++x) art.bytes[(std::size_t(y) * art.width + x) * 4 + 3] = welcome_alpha(x);
    return art;
}

FloatImage premultiplied_pixels(const QImage& logo) {
    FloatImage pixels = to_float(logo);
    premultiply(pixels);
    return pixels;
}

Rgba8 build_logo(const FloatImage& premultiplied, std::uint32_t side, Threads threads) {
    FloatImage sized = resize_exact(premultiplied, side, side, Filter::Lanczos3, threads);
    unpremultiply(sized);
    return to_rgba8_picture(sized);
}

std::optional<ui::ImageHandle> icon_from_ico(std::span<const std::uint8_t> ico) {
    QByteArray bytes(reinterpret_cast<const char*>(ico.data()), qsizetype(ico.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QImage largest;
    for (int i = 0; i < std::max(reader.imageCount(), 1); ++i) {
        if (!reader.jumpToImage(i) && i > 0) break;
        QImage entry = reader.read();
        if (!entry.isNull() && qint64(entry.width()) * entry.height() > qint64(largest.width()) * largest.height())
            largest = entry;
    }
    if (largest.isNull()) return std::nullopt;
    const FloatImage icon = resize_exact(to_float(largest), 32, 32, Filter::Lanczos3);
    return ui::ImageHandle::from_rgba(32, 32, to_rgba8(icon));
}

}  // namespace qm::assets
