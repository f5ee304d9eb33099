// The web site of the back end: its pages and the relative picture addresses belong to it.
#pragma once

#include <string_view>

namespace qm::api {

// The web site that relative picture addresses belong to, and the one used while the API runs on loopback.
inline constexpr std::string_view kPublicSiteOrigin = "https://quillmarsh.net/";
inline constexpr std::string_view kLocalSiteOrigin = "http://localhost:4000/";

}  // namespace qm::api
