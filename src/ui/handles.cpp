/*
 * Turns pixels, encoded pictures and SVG documents into constant data that handles share. Each
 * route narrows to one: a file is read whole and passed on as bytes, bytes are decoded, and
 * decoded or raw pixels end in the one function that fixes the format and measures opacity. SVG
 * goes from file to bytes to parser in the same way. Both kinds of handle draw their ids from one
 * counter, so a picture and an SVG never share an id.
 */
#include "ui/handles.hpp"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <atomic>
#include <cstring>
#include <utility>

namespace qm::ui {
namespace {

// Counts from 1, which leaves 0 for empty handles; the atomic keeps ids distinct when threads make
// handles at once.
std::uint64_t next_id() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Nothing only when the file does not open; an empty file gives an empty array, left to the
// decoder or parser to refuse.
std::optional<QByteArray> read_all(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

}  // namespace

struct ImageHandle::Data {
    std::uint64_t id;
    QImage image;
    bool opaque;
};

ImageHandle ImageHandle::from_image(QImage image) {
    // A picture held only here converts in place where Qt can (an opaque RGB32 one just changes its format),
    // so no second picture-sized buffer is made.
    QImage argb = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // One pixel with alpha below 255 settles it: the break ends the row and the loop condition
    // ends the scan.
    bool opaque = true;
    const int width = argb.width(), height = argb.height();
    for (int y = 0; y < height && opaque; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x]) != 255) {
                opaque = false;
                break;
            }
    }
    ImageHandle h;
    h.data_ = std::make_shared<const Data>(Data{next_id(), std::move(argb), opaque});
    return h;
}

std::optional<ImageHandle> ImageHandle::from_rgba(std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> rgba) {
    // Widened before multiplying, so the product is not cut to 32 bits; 2 × 3 pixels need exactly
    // 24 bytes.
    if (width == 0 || height == 0 || rgba.size() != std::size_t(width) * height * 4) return std::nullopt;
    QImage image(int(width), int(height), QImage::Format_RGBA8888);
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(image.scanLine(int(y)), rgba.data() + std::size_t(y) * width * 4, std::size_t(width) * 4);
    return from_image(std::move(image));
}

std::optional<ImageHandle> ImageHandle::from_bytes(std::span<const std::uint8_t> encoded) {
    QImage image;
    if (!image.loadFromData(encoded.data(), int(encoded.size())) || image.isNull()) return std::nullopt;
    return from_image(std::move(image));
}

std::optional<ImageHandle> ImageHandle::from_file(const std::filesystem::path& path) {
    auto bytes = read_all(path);
    if (!bytes) return std::nullopt;
    return from_bytes({reinterpret_cast<const std::uint8_t*>(bytes->constData()), std::size_t(bytes->size())});
}

std::uint64_t ImageHandle::id() const { return data_ ? data_->id : 0; }

Size ImageHandle::size() const {
    if (!data_) return {};
    return {float(data_->image.width()), float(data_->image.height())};
}

const QImage& ImageHandle::image() const { return data_->image; }
bool ImageHandle::opaque() const { return data_ && data_->opaque; }

struct SvgHandle::Data {
    std::uint64_t id;
    Size size;
    std::unique_ptr<QSvgRenderer> renderer;
};

std::optional<SvgHandle> SvgHandle::from_bytes(std::string_view document) {
    // The QByteArray copies the text, so the caller's view need only last for this call.
    auto renderer = std::make_unique<QSvgRenderer>(QByteArray(document.data(), qsizetype(document.size())));
    if (!renderer->isValid()) return std::nullopt;
    // The view box serves only when there is no valid default size: width and height 48 over a 24
    // × 24 view box give 48 × 48.
    QSizeF size = renderer->viewBoxF().size();
    if (renderer->defaultSize().isValid()) size = renderer->defaultSize();
    SvgHandle h;
    h.data_ = std::make_shared<const Data>(Data{next_id(), {float(size.width()), float(size.height())}, std::move(renderer)});
    return h;
}

std::optional<SvgHandle> SvgHandle::from_file(const std::filesystem::path& path) {
    auto bytes = read_all(path);
    if (!bytes) return std::nullopt;
    return from_bytes(std::string_view(bytes->constData(), std::size_t(bytes->size())));
}

std::uint64_t SvgHandle::id() const { return data_ ? data_->id : 0; }
Size SvgHandle::size() const { return data_ ? data_->size : Size{}; }
// Data is const, but the pointer's constness does not reach the renderer, so all copies of a
// handle share one mutable renderer.
QSvgRenderer& SvgHandle::renderer() const { return *data_->renderer; }

}  // namespace qm::ui
