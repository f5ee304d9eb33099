// Shared handles of pictures and SVG documents. Copies share the pixels (no copy of the data) and the
// identity, which keys the renderer's caches; two handles made separately from equal data are different
// pictures to the caches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ui/types.hpp"

class QImage;
class QSvgRenderer;

namespace qm::ui {

class ImageHandle {
public:
    ImageHandle() = default;
    // Takes a decoded picture (any format; kept as premultiplied ARGB for drawing). Given one nobody else holds
    // (moved in), it is converted in place where the formats allow.
    static ImageHandle from_image(QImage image);
    // Straight-alpha RGBA bytes, row by row; nothing when the byte count does not match the size.
    static std::optional<ImageHandle> from_rgba(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> rgba);
    // An encoded picture (PNG, JPEG, WebP...); nothing when it does not decode.
    static std::optional<ImageHandle> from_bytes(std::span<const std::uint8_t> encoded);
    static std::optional<ImageHandle> from_file(const std::filesystem::path& path);

    explicit operator bool() const { return data_ != nullptr; }
    std::uint64_t id() const;
    Size size() const;  // pixels (0 × 0 for an empty handle)
    bool opaque() const;  // every pixel fully opaque
    const QImage& image() const;  // requires a non-empty handle

    friend bool operator==(const ImageHandle& a, const ImageHandle& b) { return a.data_ == b.data_; }

private:
    struct Data;
    std::shared_ptr<const Data> data_;
};

class SvgHandle {
public:
    SvgHandle() = default;
    // Nothing when the document does not parse.
    static std::optional<SvgHandle> from_bytes(std::string_view document);
    static std::optional<SvgHandle> from_file(const std::filesystem::path& path);

    explicit operator bool() const { return data_ != nullptr; }
    std::uint64_t id() const;
    Size size() const;  // the document's own size
    // The parsed document; for drawing on the GUI thread only.
    QSvgRenderer& renderer() const;

    friend bool operator==(const SvgHandle& a, const SvgHandle& b) { return a.data_ == b.data_; }

private:
    struct Data;
    std::shared_ptr<const Data> data_;
};

}  // namespace qm::ui
