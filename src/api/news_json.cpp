/*
 * Turns the JSON of news articles and list pages into their structs. Both readers pull the keys
 * through a Record and leave the final Result to its finish(), after the last field has been read.
 */
#include "api/news_json.hpp"

namespace qm::json {

using std::string;

Result<api::NewsArticleItem, Error> Decode<api::NewsArticleItem>::read(const Value& v) {
    Record r(v, "struct NewsArticleItem");
    api::NewsArticleItem x;
    x.id = r.required<std::int64_t>("id");
    x.slug = r.required<string>("slug");
    x.title = r.required<string>("title");
    x.summary = r.optional<string>("summary");
    x.body = r.optional<string>("body");
    x.image_url = r.optional<string>("imageUrl");
    x.published = r.optional<bool>("published");
    x.published_at = r.optional<string>("publishedAt");
    return r.finish(std::move(x));
}

Result<api::NewsListResponse, Error> Decode<api::NewsListResponse>::read(const Value& v) {
    Record r(v, "struct NewsListResponse");
    api::NewsListResponse x;
    x.items = r.required<std::vector<api::NewsArticleItem>>("items");
    // Kept as sent and not compared with items.size(), since a page may hold 10 articles of 45.
    x.total = r.required<std::uint64_t>("total");
    return r.finish(std::move(x));
}

}  // namespace qm::json
