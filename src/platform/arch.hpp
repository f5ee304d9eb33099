// The processor architecture the launcher runs on, for choosing the natives jars that fit it.
#pragma once

#include <string_view>

namespace qm::platform {

// The host architecture in the words of natives-jar names: "x86_64", "arm64", "x86" or "arm32"
// ("" for any other processor, which no natives jar then fits).
std::string_view host_architecture();

}  // namespace qm::platform
