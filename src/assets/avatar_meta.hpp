// Where a cached head picture came from: a plain record (no Qt), which the application's core compares with what
// the back end reports to decide whether to fetch the picture again.
#pragma once

#include <optional>
#include <string>

namespace qm::assets {

struct AvatarMeta {
    std::string url;                  // the address the picture was downloaded from
    std::optional<std::string> etag;  // its entity tag without quotes, when the server sent one
    friend bool operator==(const AvatarMeta&, const AvatarMeta&) = default;
};

}  // namespace qm::assets
