// The readers of the catalogue records in the back end's JSON. Only the client's exchange reads them: code that
// holds the records includes api/catalog.hpp alone.
#pragma once

#include "api/catalog.hpp"
#include "common/json.hpp"

namespace qm::json {
template <>
struct Decode<api::CatalogServerItem> {
    static Result<api::CatalogServerItem, Error> read(const Value& v);
};
template <>
struct Decode<api::CatalogModItem> {
    static Result<api::CatalogModItem, Error> read(const Value& v);
};
template <>
struct Decode<api::CatalogServerDetail> {
    static Result<api::CatalogServerDetail, Error> read(const Value& v);
};
}  // namespace qm::json
