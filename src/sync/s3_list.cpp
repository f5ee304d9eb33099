/*
 * Lists the objects under a prefix by requesting page after page until the store names no further
 * one. Each page is retried on its own, and its body is classified before it is parsed, because
 * the parser itself would take a broken or foreign document for a shorter list. The page's items
 * are filtered, appended to one growing list and shown to the page sink before the next request.
 * Tags are found by text search, not by an XML parser, and the views found that way point into the
 * page, so whatever outlives it is copied.
 */
#include "sync/s3_list.hpp"

#include <fmt/format.h>

#include <set>

#include "common/etag.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "net/status.hpp"
#include "net/url.hpp"
#include "sync/retry.hpp"

namespace qm::sync {
namespace {

const log::Logger logger{"quillmarsh_launcher::sync"};

constexpr std::size_t kCodeCap = 64;
constexpr std::size_t kMessageCap = 240;

// The position of `needle` in `hay` ignoring ASCII case, from `from` on.
std::size_t ifind(std::string_view hay, std::string_view needle, std::size_t from = 0) {
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (text::iequals_ascii(hay.substr(i, needle.size()), needle)) return i;
    }
    return std::string_view::npos;
}

// Takes the first opening tag and the first closing tag after it, so a stray closing tag earlier
// on is passed over. The result is a view into `xml` and must not outlive it.
std::optional<std::string_view> between(std::string_view xml, std::string_view open, std::string_view close,
                                        bool ignore_case) {
    auto find = [&](std::string_view needle, std::size_t from) {
        return ignore_case ? ifind(xml, needle, from) : xml.find(needle, from);
    };
    auto start = find(open, 0);
    if (start == std::string_view::npos) return std::nullopt;
    start += open.size();
    auto end = find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    return xml.substr(start, end - start);
}

std::uint64_t parse_size(std::string_view s) { return text::size_or_zero(text::trim(s)); }

// Decodes one character reference body ("#65", "#x41"); nothing when it is no valid character.
std::optional<char32_t> numeric_reference(std::string_view body) {
    if (body.size() < 2 || body[0] != '#') return std::nullopt;
    bool hex = body[1] == 'x' || body[1] == 'X';
    auto digits = body.substr(hex ? 2 : 1);
    // Eight digits cannot overflow 32 bits: the largest values are FFFFFFFF in hex and 99,999,999
    // in decimal. The range test after the loop can therefore rely on `v`.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    // Zero, values above the last Unicode code point and the surrogate range are no characters, so
    // `decode_xml_entities` leaves such references in the text as written.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(v);
}

// One line of at most `cap` bytes, cut at a character boundary; control characters become blanks.
std::string one_line(std::string_view s, std::size_t cap) {
    std::string clean = text::sanitize_utf8(s);
    for (auto& c : clean) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    if (clean.size() <= cap) return clean;
    // `clean[cut]` is the first byte to be dropped; while it is a UTF-8 continuation byte the cut
    // moves back, so that a character is dropped whole. With a cap of 64 and a two-byte character
    // at bytes 63 and 64 the cut becomes 63. The ellipsis is added after the cut, on top of the
    // cap.
    std::size_t cut = cap;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    return clean.substr(0, cut) + "…";
}

// The trimmed text of the first element with these start and end tags: exact case first, then ignoring case
// (the text as written either way).
std::optional<std::string_view> element_text(std::string_view xml, std::string_view open, std::string_view close) {
    // The second pass starts over from the beginning and accepts mixed case, such as a Key element
    // closed as KEY; it runs only when the exact search found no pair.
    auto found = between(xml, open, close, false);
    if (!found) found = between(xml, open, close, true);
    if (!found) return std::nullopt;
    return text::trim(*found);
}

constexpr std::string_view kRoot = "<ListBucketResult";
constexpr std::string_view kRootEnd = "</ListBucketResult>";

// The position of the first ListBucketResult start tag (exact case, like the Contents blocks: a reply in other
// case would read as an empty listing), or npos.
std::size_t listing_root(std::string_view xml) {
    for (auto at = xml.find(kRoot); at != std::string_view::npos; at = xml.find(kRoot, at + 1)) {
        // The character after the name must end it, so a longer name that merely begins with
        // ListBucketResult is passed over and the search goes on one position later. A text that
        // stops right after the name has no root.
        auto next = at + kRoot.size();
        if (next < xml.size() && (xml[next] == '>' || xml[next] == '/' || text::is_unicode_space(xml[next]))) return at;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<std::string> extract_xml_tag(std::string_view xml, std::string_view tag) {
    auto found = element_text(xml, fmt::format("<{}>", tag), fmt::format("</{}>", tag));
    if (!found) return std::nullopt;
    return std::string(*found);
}

// Works in one pass and does not read its own output again, so "&amp;lt;" becomes "&lt;" and is
// not decoded further. An ampersand that starts no known reference is copied as it is, and reading
// goes on with the character after it.
std::string decode_xml_entities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out.push_back(s[i++]);
            continue;
        }
        auto semi = s.find(';', i + 1);
        // The longest reference that can be decoded, such as "&#x0010FFFF;", has its semicolon 11
        // places after the ampersand, so one more than 12 places away belongs to other text.
        if (semi == std::string_view::npos || semi - i > 12) {
            out.push_back(s[i++]);
            continue;
        }
        auto body = s.substr(i + 1, semi - i - 1);
        std::optional<char32_t> ch;
        if (body == "amp") ch = U'&';
        else if (body == "lt") ch = U'<';
        else if (body == "gt") ch = U'>';
        else if (body == "quot") ch = U'"';
        else if (body == "apos") ch = U'\'';
        else ch = numeric_reference(body);
        if (!ch) {
            out.push_back(s[i++]);
            continue;
        }
        text::append_utf8(out, *ch);
        i = semi + 1;
    }
    return out;
}

bool is_s3_listing(std::string_view xml) { return listing_root(xml) != std::string_view::npos; }

ListingPage classify_listing_page(std::string_view xml) {
    auto root = listing_root(xml);
    if (root == std::string_view::npos) return ListingPage::NotAListing;
    // An empty root element "<ListBucketResult/>" is whole too.
    auto tag_end = xml.find('>', root);
    if (tag_end != std::string_view::npos && xml[tag_end - 1] == '/') return ListingPage::Whole;
    // The closing tag counts only after the root's start. With neither it nor an empty root
    // element the page is cut short, even when the blocks that did arrive are complete.
    return xml.rfind(kRootEnd) != std::string_view::npos && xml.rfind(kRootEnd) > root ? ListingPage::Whole
                                                                                      : ListingPage::CutShort;
}

// Takes the complete Contents blocks in document order. A last block without its end tag is
// dropped silently, which is why the page is classified first.
std::vector<S3ObjectItem> parse_s3_xml_listing(std::string_view xml) {
    constexpr std::string_view kOpen = "<Contents>";
    constexpr std::string_view kClose = "</Contents>";
    std::vector<S3ObjectItem> items;
    std::size_t pos = 0;
    while (true) {
        auto start = xml.find(kOpen, pos);
        if (start == std::string_view::npos) break;
        start += kOpen.size();
        auto end = xml.find(kClose, start);
        if (end == std::string_view::npos) break;
        auto block = xml.substr(start, end - start);
        pos = end + kClose.size();

        auto key = element_text(block, "<Key>", "</Key>");
        if (!key) continue;
        S3ObjectItem item;
        // Decoded after the trimming in `element_text`, so a blank written as a reference at
        // either end of a key is kept.
        item.key = decode_xml_entities(*key);
        if (!item.key.empty() && item.key.back() == '/') continue;
        item.size = parse_size(element_text(block, "<Size>", "</Size>").value_or(""));
        // Cleaned here, once: every later comparison takes the tag as it is.
        item.etag = clean_s3_etag(element_text(block, "<ETag>", "</ETag>").value_or(""));
        items.push_back(std::move(item));
    }
    return items;
}

// Gives "Code: Message", one of the two alone, or an empty text when the body has neither. The
// caps apply after decoding, so a reference is not cut in half.
std::string s3_error_summary(std::string_view body) {
    auto code = extract_xml_tag(body, "Code");
    auto message = extract_xml_tag(body, "Message");
    std::string c = code ? one_line(decode_xml_entities(*code), kCodeCap) : "";
    std::string m = message ? one_line(decode_xml_entities(*message), kMessageCap) : "";
    if (c.empty()) return m;
    if (m.empty()) return c;
    return c + ": " + m;
}

Result<S3Listing, std::string> fetch_s3_listing(const http::Client& client, std::string_view base_url,
                                                std::string_view prefix, S3Auth auth, const S3Limits& limits,
                                                const ListingPageSink& on_page, std::stop_token stop,
                                                const ListingFilter& keep) {
    std::string_view base = base_url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    const std::string encoded_prefix = http::encode_component(prefix);

    S3Listing listing;
    std::optional<std::string> token;
    // Holds the tokens handed out so far, not just the last one, so a longer cycle such as A, B, A
    // is caught too.
    std::set<std::string> seen_tokens;
    while (true) {
        std::string url_text = fmt::format("{}/?list-type=2&prefix={}", base, encoded_prefix);
        if (token) url_text += "&continuation-token=" + http::encode_component(*token);
        auto url = parse_store_url(url_text);
        auto allowed = url ? check_store_url(*url) : Result<Unit, std::string>(err(url.error()));
        if (!allowed) {
            logger.error(fmt::format("Некорректный URL S3 '{}': {}", http::url_for_log(url_text), allowed.error()));
            return err(fmt::format("Некорректный адрес списка файлов: {}", allowed.error()));
        }

        std::string page;
        std::string last_error;
        // Each page has its own three attempts, and pages already read are kept. The step returns
        // Succeeded or Failed and never Final, so even a 404 is tried again, unlike in the
        // download of an object.
        auto end = run_attempts({limits.retry_pause, stop, {}}, [&](int attempt) {
            // Local to the attempt, so a retry begins with an empty body and does not append to
            // the part that came before. `page` receives it only once it is whole.
            std::string body;
            auto request = sign_s3_get_request(*url, auth.access_key, auth.secret_key, auth.region);
            S3Exchange x;
            if (request) {
                request->head_timeout = limits.head_timeout;
                request->body_timeout = limits.body_timeout;
                request->max_body_bytes = kMaxListingPageBytes;
                request->stop = stop;
                x = send_s3_get(client, *request, {nullptr, [&](std::string_view chunk) {
                                                       body.append(chunk);
                                                       return true;
                                                   }});
            } else {
                x.error = request.error().text;
            }
            switch (x.outcome) {
                case S3Exchange::Outcome::Ok:
                    switch (classify_listing_page(body)) {
                        case ListingPage::Whole:
                            page = std::move(body);
                            return Attempt::Succeeded;
                        case ListingPage::CutShort:
                            // The connection closed in the middle of the document: what arrived is part of a
                            // page, and a listing taken from it would make the mirror delete the rest.
                            last_error = "Ошибка чтения данных ответа: список файлов оборван (нет </ListBucketResult>)";
                            logger.warn(fmt::format("Попытка {}/3: сбой чтения списка S3 ('{}'): {}", attempt, prefix,
                                                    "список файлов оборван (нет </ListBucketResult>)"));
                            return Attempt::Failed;
                        case ListingPage::NotAListing:
                            break;
                    }
                    // An error page served with 200 is no empty listing: taken as one, it would make the
                    // mirror delete every managed file of the build.
                    last_error = "Ответ сервера не является списком файлов S3";
                    logger.warn(fmt::format("Попытка {}/3: ответ на запрос списка S3 ('{}') не является списком файлов",
                                            attempt, prefix));
                    return Attempt::Failed;
                case S3Exchange::Outcome::HeadTimeout:
                    last_error = "Превышено время ожидания ответа сервера (10 сек)";
                    logger.warn(fmt::format("Попытка {}/3: таймаут запроса списка S3 ('{}')", attempt, prefix));
                    return Attempt::Failed;
                case S3Exchange::Outcome::Transport:
                // A stopped exchange can be treated as a plain failure here, because
                // `run_attempts` looks at the token next and ends as Stopped; this text is then
                // not part of the returned error.
                case S3Exchange::Outcome::Stopped:
                    last_error = fmt::format("Ошибка сети: {}", x.error);
                    logger.warn(fmt::format("Попытка {}/3: сбой сети при запросе списка S3 ('{}'): {}", attempt,
                                            prefix, x.error));
                    return Attempt::Failed;
                case S3Exchange::Outcome::Status:
                    last_error = fmt::format("HTTP {}: {}", http::status_text(x.status), x.error);
                    logger.warn(fmt::format("Попытка {}/3: ошибка доступа к S3 для префикса '{}' (HTTP {}): {}",
                                            attempt, prefix, http::status_text(x.status), x.error));
                    return Attempt::Failed;
                case S3Exchange::Outcome::BodyTimeout:
                    last_error = "Превышено время ожидания передачи данных сервера (10 сек)";
                    logger.warn(fmt::format("Попытка {}/3: таймаут чтения списка S3 ('{}')", attempt, prefix));
                    return Attempt::Failed;
                case S3Exchange::Outcome::BodyError:
                    last_error = fmt::format("Ошибка чтения данных ответа: {}", x.error);
                    logger.warn(fmt::format("Попытка {}/3: сбой чтения списка S3 ('{}'): {}", attempt, prefix,
                                            x.error));
                    return Attempt::Failed;
            }
            return Attempt::Failed;
        });
        if (end == AttemptsEnd::Stopped) return err(std::string("Получение списка файлов с сервера остановлено"));
        if (end != AttemptsEnd::Succeeded) {
            logger.error(fmt::format("Не удалось получить список файлов S3 для '{}' после 3 попыток: {}", prefix,
                                     last_error));
            return err(fmt::format("Не удалось получить список файлов с сервера после 3 попыток: {}", last_error));
        }

        auto found = parse_s3_xml_listing(page);
        // Filtered before appending, so items the caller does not want take no room in the listing
        // and do not reach the sink.
        if (keep) std::erase_if(found, [&](const S3ObjectItem& item) { return !keep(item); });
        auto& items = listing.items;
        const std::size_t first = items.size();
        // Room for this page and no more: a listing grows a page at a time, and doubling would leave up to half
        // of a large listing's records unused until the mirror ends.
        items.reserve(first + found.size());
        items.insert(items.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        // The sink gets the index of the page's first item and a view of that page's items, and is
        // skipped when the filter left none. The view points into the growing vector, which the
        // next page may move, so it must not be kept. If a later page fails, the sink has already
        // seen items of a listing that ends as an error.
        if (on_page && items.size() > first) on_page(first, std::span<const S3ObjectItem>(items).subspan(first));
        auto truncated = element_text(page, "<IsTruncated>", "</IsTruncated>");
        if (!truncated || !text::iequals_ascii(*truncated, "true")) {
            // Only a page that says plainly that nothing follows makes the listing whole; a missing or odd flag
            // ends it too, with what it has, but nothing may be deleted on it.
            listing.whole = truncated && text::iequals_ascii(*truncated, "false");
            break;
        }
        auto next = element_text(page, "<NextContinuationToken>", "</NextContinuationToken>");
        if (!next || next->empty()) break;  // more pages announced, none reachable: not whole
        // The token is XML text here and a query value in the next URL, so it is decoded now and
        // encoded again when that URL is built.
        std::string next_token = decode_xml_entities(*next);
        if (!seen_tokens.insert(next_token).second) {
            // A store that hands out a token again would page forever.
            logger.error(fmt::format("Список файлов S3 для '{}' зациклился: маркер продолжения повторяется", prefix));
            return err(std::string("Не удалось получить список файлов с сервера: сервер повторяет маркер продолжения списка"));
        }
        token = std::move(next_token);
    }
    return listing;
}

// Gives the items without the `whole` flag, so a list that ended early looks like a complete one;
// a caller that must tell them apart needs `fetch_s3_listing`. The empty stop token never asks for
// a stop.
Result<std::vector<S3ObjectItem>, std::string> fetch_s3_xml_list(const http::Client& client, std::string_view base_url,
                                                                 std::string_view prefix, S3Auth auth,
                                                                 const S3Limits& limits, const ListingPageSink& on_page) {
    auto listed = fetch_s3_listing(client, base_url, prefix, std::move(auth), limits, on_page, {});
    if (!listed) return err(std::move(listed).error());
    return std::move(listed->items);
}

}  // namespace qm::sync
