// Small helpers of the object-store tests: log capture, short time limits, listing pages.
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "net/http.hpp"
#include "common/log.hpp"
#include "sync/s3_list.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"
#include "support/log_capture.hpp"

namespace qm::test {


// Limits short enough for tests; stalls of the fault server must outlast them by a second or more (the
// transfer library checks its time limits about once a second while nothing arrives).
inline sync::S3Limits short_limits(http::Millis pause = http::Millis(20)) {
    return {http::Millis(700), http::Millis(700), http::Millis(700), pause};
}

// Limits for the tests against the real object store, which test no time limit: its one JavaScript thread answers
// every client, and on a loaded machine a head can take seconds. Only the pause between attempts stays short.
inline sync::S3Limits peer_limits() {
    return {http::Millis(30'000), http::Millis(30'000), http::Millis(30'000), http::Millis(20)};
}

inline const sync::S3Auth& test_auth() {
    static const sync::S3Auth auth{"QMTESTACCESSKEY", "qm-test-secret/+=key", "eu-test-1"};
    return auth;
}

inline http::Client test_client() {
    http::ClientSettings settings;
    settings.connect_timeout = http::Millis(2000);
    settings.user_agent = "QuillMarshLauncher/0.1.0";
    return *http::Client::create(settings);
}

// A ListObjectsV2 page with the given keys (size 1 each).
inline std::string listing_page(const std::vector<std::string>& keys, std::optional<std::string> truncated = "false",
                                std::optional<std::string> token = std::nullopt) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult><Name>bucket</Name>";
    for (const auto& k : keys) xml += "<Contents><Key>" + k + "</Key><Size>1</Size><ETag>\"0a\"</ETag></Contents>";
    if (truncated) xml += "<IsTruncated>" + *truncated + "</IsTruncated>";
    if (token) xml += "<NextContinuationToken>" + *token + "</NextContinuationToken>";
    return xml + "</ListBucketResult>";
}

inline std::vector<std::string> keys_of(const std::vector<sync::S3ObjectItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.key);
    return out;
}

}  // namespace qm::test
