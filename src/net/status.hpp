// HTTP status codes as the launcher writes them in log lines and messages.
#pragma once

#include <string>

namespace qm::http {

// The status with its standard reason phrase ("503 Service Unavailable"); a code without one is written
// "599 <unknown status code>".
std::string status_text(long status);

}  // namespace qm::http
