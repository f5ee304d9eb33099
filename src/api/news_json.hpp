// The readers of the news records in the back end's JSON. Only the client's exchange reads them: code that holds
// the records includes api/news.hpp alone.
#pragma once

#include "api/news.hpp"
#include "common/json.hpp"

namespace qm::json {
template <>
struct Decode<api::NewsArticleItem> {
    static Result<api::NewsArticleItem, Error> read(const Value& v);
};
template <>
struct Decode<api::NewsListResponse> {
    static Result<api::NewsListResponse, Error> read(const Value& v);
};
}  // namespace qm::json
