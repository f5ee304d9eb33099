/*
 * Runs libcurl's process-wide set-up once, even when several threads ask together.
 */
#include "net/curl_owners.hpp"

#include <mutex>

namespace qm::http::curl {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace qm::http::curl
