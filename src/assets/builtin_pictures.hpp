// The addresses that name one of the two pictures the launcher carries built in. Old records still name them;
// such an address is never downloaded, and the screens show the built-in picture instead.
#pragma once

#include <optional>
#include <string_view>

namespace qm::assets {

enum class BuiltinPicture { Hero, Server };

// The address is trimmed of Unicode white space first; the comparisons are exact and case-sensitive, and the hero
// picture is tested first. Any other address names none.
std::optional<BuiltinPicture> builtin_picture_for(std::string_view address);

}  // namespace qm::assets
