// The readers of the storage settings and the download addresses in the back end's JSON. Only the client's
// exchange reads them: code that holds the records includes api/storage.hpp alone.
#pragma once

#include "api/storage.hpp"
#include "common/json.hpp"

namespace qm::json {
template <>
struct Decode<api::StorageConfig> {
    static Result<api::StorageConfig, Error> read(const Value& v);
};
template <>
struct Decode<api::LauncherDownloads> {
    static Result<api::LauncherDownloads, Error> read(const Value& v);
};
}  // namespace qm::json
