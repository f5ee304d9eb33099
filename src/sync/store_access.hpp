// What every object-store stage of a launch is given: the launch's download client, the store's base URL, the
// signing credentials and the time limits of its requests.
#pragma once

#include <string>

#include "net/http.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"

namespace qm::sync {

struct StoreAccess {
    const http::Client* client = nullptr;  // lent by the launch; shared by every request of the stages
    std::string base_url;                  // without trailing "/"
    S3Auth auth;                           // every request signs with its own copy
    S3Limits limits;
};

}  // namespace qm::sync
