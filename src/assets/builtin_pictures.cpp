/*
 * Recognises the built-in pictures by whole path or by the file name that ends an address, so the
 * host and leading folders do not matter.
 */
#include "assets/builtin_pictures.hpp"

#include <array>

#include "common/text.hpp"

namespace qm::assets {

std::optional<BuiltinPicture> builtin_picture_for(std::string_view address) {
    std::string_view a = text::trim(address);
    // The slash in each ending forces a whole file name: "/a/server-hero.png" does not end with
    // "/hero.png", so it falls through to Server.
    if (a == "/images/quillmarsh-hero-final.png" || text::ends_with(a, "/quillmarsh-hero-final.png") ||
        text::ends_with(a, "/hero.png"))
        return BuiltinPicture::Hero;
    if (a == "/images/quillmarsh-server-hero.png" || a == "/images/quillmarsh-closing-final.png")
        return BuiltinPicture::Server;
    constexpr std::array<std::string_view, 4> server_endings = {"/quillmarsh-server-hero.png",
                                                                "/quillmarsh-closing-final.png", "/server-hero.png",
                                                                "/server-fallback.png"};
    for (auto e : server_endings)
        if (text::ends_with(a, e)) return BuiltinPicture::Server;
    return std::nullopt;
}

}  // namespace qm::assets
