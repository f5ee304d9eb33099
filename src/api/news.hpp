// The news records: one article, and one page of the news list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::api {

struct NewsArticleItem {
    std::int64_t id = 0;
    std::string slug;
    std::string title;
    std::optional<std::string> summary;
    std::optional<std::string> body;
    std::optional<std::string> image_url;
    std::optional<bool> published;
    std::optional<std::string> published_at;

    bool operator==(const NewsArticleItem&) const = default;
};

struct NewsListResponse {
    std::vector<NewsArticleItem> items;
    std::uint64_t total = 0;  // articles in the whole list, not only on this page

    bool operator==(const NewsListResponse&) const = default;
};

}  // namespace qm::api
