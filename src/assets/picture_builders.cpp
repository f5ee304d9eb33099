#include "assets/picture_builders.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <exception>
#include <stdexcept>
#include <string>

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

}  // namespace

QImage decode_or_panic(std::span<const std::uint8_t> bytes, std::string_view message) {
    QImage image;
    if (!image.loadFromData(bytes.data(), int(bytes.size())) || image.isNull()) stop_for_broken_build(message);
    return image;
}

FloatImage to_float(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    FloatImage out = FloatImage::unset(std::uint32_t(rgba.width()), std::uint32_t(rgba.height()));
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const uchar* line = rgba.constScanLine(int(y));
        float* row = out.row(y);
        for (std::size_t i = 0; i < std::size_t(out.width) * 4; ++i) row[i] = float(line[i]) / 255.0f;
    }
    return out;
}

ui::ImageHandle to_handle(const Rgba8& picture) {
    return ui::ImageHandle::from_rgba(picture.width, picture.height, picture.bytes).value_or(ui::ImageHandle{});
}

Rgba8 build_frosted(const QImage& source, PixelSize box, float sigma, Threads threads) {
    FloatImage image = to_float(source);
    const PixelSize fitted = fit_inside({image.width, image.height}, box);
    if (fitted.width != image.width || fitted.height != image.height)
        image = resize_exact(image, fitted.width, fitted.height, Filter::Triangle, threads);
    return to_rgba8_picture(gaussian_blur(image, sigma, threads));
}

Rgba8 build_welcome_art(const QImage& background, Threads threads) {
    Rgba8 art = to_rgba8_picture(resize_to_fill(to_float(background), 960, 240, Filter::Lanczos3, threads));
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
