/*
 * Answers S3-style requests from a fixed set of objects and records how it was used. A target with
 * "list-type=2" gets an XML listing of the matching keys; other requests are treated as downloads,
 * which are counted, optionally delayed and logged by key. Requests may overlap, so the list of
 * fetched keys is guarded by a mutex and the peak is kept with an atomic exchange.
 */
#include "store_double.hpp"

#include <thread>

#include "common/text.hpp"

namespace qm::test {
namespace {

const std::string kBucketPath = "/qm-test";

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape needs two characters after the sign, so a cut one such as "a%4" is copied as
        // it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string xml_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        // Keys go into the listing as XML text, where a raw "&" or "<" would break the parse.
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out.push_back(c);
    }
    return out;
}

// The value of one query parameter, decoded.
std::string query_value(std::string_view target, std::string_view name) {
    auto q = target.find('?');
    if (q == std::string_view::npos) return "";
    for (auto pair : text::split(target.substr(q + 1), '&')) {
        auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? "" : percent_decode(pair.substr(eq + 1));
    }
    return "";
}

}  // namespace

StoreDouble::StoreDouble(Objects objects, std::chrono::milliseconds delay)
    : objects_(std::move(objects)), delay_(delay) {
    // The handler reads the objects and the delay through this, so the server is created after
    // both are set.
    server_ = std::make_unique<FaultServer>([this](const RecordedRequest& r, std::size_t) { return answer(r); });
}

std::string StoreDouble::base_url() const { return server_->url() + kBucketPath; }

std::vector<std::string> StoreDouble::fetched() const {
    std::lock_guard lock(mutex_);
    return fetched_;
}

FaultReply StoreDouble::answer(const RecordedRequest& r) {
    if (r.target.find("list-type=2") != std::string::npos) {
        ++listing_requests_;
        auto prefix = query_value(r.target, "prefix");
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>qm-test</Name>";
        // Objects marked listed_only are not skipped here; they differ from the others only when
        // downloaded.
        for (const auto& [key, object] : objects_) {
            if (!text::starts_with(key, prefix)) continue;
            xml += "<Contents><Key>" + xml_escape(key) + "</Key><Size>" + std::to_string(object.bytes.size()) +
                   "</Size></Contents>";
        }
        return {200, {}, xml + "<IsTruncated>false</IsTruncated></ListBucketResult>"};
    }
    ++object_requests_;
    auto now = ++in_flight_;
    // A failed exchange reloads the current peak into seen, so the loop ends once this count is
    // stored or a peak at least as high is there.
    for (auto seen = max_in_flight_.load(); now > seen && !max_in_flight_.compare_exchange_weak(seen, now);) {
    }
    // Sleeping between the increment and the decrement is what makes overlapping requests visible
    // in the peak.
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    --in_flight_;
    // Skips the bucket path and the slash after it: "/qm-test/a%20b" gives "a b".
    auto key = percent_decode(std::string_view(r.target).substr(kBucketPath.size() + 1));
    {
        std::lock_guard lock(mutex_);
        // Recorded before the lookup, so a key that ends in a 404 is listed as fetched too.
        fetched_.push_back(key);
    }
    auto it = objects_.find(key);
    if (it == objects_.end() || it->second.listed_only) {
        return {404, {}, "<Error><Code>NoSuchKey</Code><Message>The specified key does not exist.</Message></Error>"};
    }
    return {200, {{"Content-Type", "application/octet-stream"}}, it->second.bytes};
}

}  // namespace qm::test
