// The core's test program links no GUI library, yet its states hold pictures: the logos, the avatar and the
// content pictures are image handles, which the GUI layer makes from Qt images. In that program a handle made
// from pixels is its size and bytes only: enough for what the core does with one (keep it, compare it, tell it
// from none). The programs that link the GUI layer get the layer's own handles instead.
#include <memory>
#include <vector>

#include "ui/handles.hpp"

namespace qm::ui {

struct ImageHandle::Data {
    Size size;
    std::vector<std::uint8_t> rgba;
};

std::optional<ImageHandle> ImageHandle::from_rgba(std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> rgba) {
    if (width == 0 || height == 0 || rgba.size() != std::size_t(width) * height * 4) return std::nullopt;
    ImageHandle handle;
    handle.data_ = std::make_shared<const Data>(
        Data{Size{float(width), float(height)}, std::vector<std::uint8_t>(rgba.begin(), rgba.end())});
    return handle;
}

}  // namespace qm::ui
