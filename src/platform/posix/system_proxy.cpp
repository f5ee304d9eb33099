#include "platform/system_proxy.hpp"

namespace qm::platform {

// The environment is the setting here, and libcurl reads it itself.
std::optional<SystemProxy> system_proxy() { return std::nullopt; }

}  // namespace qm::platform
