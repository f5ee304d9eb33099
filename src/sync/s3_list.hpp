// The listing of the objects under one key prefix of the object store (ListObjectsV2, path style, paged by
// continuation token), and the small XML scanner that reads its pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.hpp"
#include "common/result.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"

namespace qm::sync {

// One object of a listing.
struct S3ObjectItem {
    std::string key;         // entity-decoded, as the store holds it
    std::uint64_t size = 0;  // 0 when missing or not a number that fits
    std::string etag;        // after clean_s3_etag; empty when missing

    bool operator==(const S3ObjectItem&) const = default;
};

// The trimmed text between the first <tag> and the next </tag> after it. When the exact-case tags are not found,
// the tags are looked for ignoring ASCII case, and the text between them is still returned as written (keys are
// case-sensitive). No attributes, CDATA or nesting; entity references are left as they are.
std::optional<std::string> extract_xml_tag(std::string_view xml, std::string_view tag);

// Decodes the five predefined XML entities and numeric character references; anything else stays as written.
std::string decode_xml_entities(std::string_view text);

// True when the text is a ListObjectsV2 reply (has a ListBucketResult element, exact case like the Contents
// blocks that parse_s3_xml_listing reads), not an error document or an HTML page.
bool is_s3_listing(std::string_view xml);

// A reply body as a listing page: none at all, one cut short (the ListBucketResult element is not closed, as
// when the connection closed in the middle of it), or a whole page.
enum class ListingPage { NotAListing, CutShort, Whole };
ListingPage classify_listing_page(std::string_view xml);

// The objects of one ListObjectsV2 page, one per <Contents> block in document order; a block without a key and
// folder markers (keys ending in "/") give none. Never fails.
std::vector<S3ObjectItem> parse_s3_xml_listing(std::string_view xml);

// What of an S3 error document may reach the log and the user: its Code and Message, entity-decoded, on one
// line and capped. The rest of it (the access key id and string to sign that S3 echoes, request ids) is dropped.
// Empty when the body has neither.
std::string s3_error_summary(std::string_view body);

// The most one listing page may weigh, announced or received: a page of 1,000 keys is some hundred kilobytes,
// so a larger one is a failed attempt that ends at this cap instead of filling the memory.
inline constexpr std::uint64_t kMaxListingPageBytes = 8 * 1024 * 1024;

// Told of each page's objects as soon as the page is read, with the index of the first of them in the whole
// listing, so that a caller can start on them while the next page is fetched. What it was told counts for
// nothing when a later page fails the listing.
using ListingPageSink = std::function<void(std::size_t first, std::span<const S3ObjectItem> page)>;

// The objects of a listing, and whether the store said that they are all: `whole` is set only when the last
// page said IsTruncated "false". A listing that ends any other way (no IsTruncated or another text in it, or a
// truncated page without a continuation token) holds what the store gave, but a file it lacks may simply not
// have been listed: nothing may be deleted on it.
struct S3Listing {
    std::vector<S3ObjectItem> items;
    bool whole = false;
};

// Which objects of a listing its caller holds on to: one that needs a few objects of a large listing keeps
// only those (the others are read and dropped page by page).
using ListingFilter = std::function<bool(const S3ObjectItem&)>;

// Every object under the prefix, in page order, or those of them that `keep` accepts when it is given (then
// `on_page` is told the kept ones, counted among themselves, and `whole` still says whether every page came). Each page is tried three times (pauses of 1x and 2x the retry
// pause); a reply that is not a whole page (another document, or a page cut short) is a failed attempt. A page
// that fails three times fails the listing and nothing of it is returned. A stop request ends the listing at
// the next pause or request. Blocks the calling thread for the requests and the pauses. The error is the
// Russian text shown to the user.
Result<S3Listing, std::string> fetch_s3_listing(const http::Client& client, std::string_view base_url,
                                                std::string_view prefix, S3Auth auth, const S3Limits& limits = {},
                                                const ListingPageSink& on_page = {}, std::stop_token stop = {},
                                                const ListingFilter& keep = {});

// The objects of `fetch_s3_listing`, for a caller that deletes nothing on them.
Result<std::vector<S3ObjectItem>, std::string> fetch_s3_xml_list(const http::Client& client, std::string_view base_url,
                                                                 std::string_view prefix, S3Auth auth,
                                                                 const S3Limits& limits = {},
                                                                 const ListingPageSink& on_page = {});

}  // namespace qm::sync
