// Shared pieces of the back-end client tests: log capture and clients pointed at the local test server.
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "support/https_server.hpp"
#include "support/log_capture.hpp"

namespace qm::api::test_fixture {

using test::LogCapture;

// True when the line is the pattern with "{}" standing for a non-empty text of the failing layer.
inline bool matches(std::string_view line, std::string_view pattern) {
    auto at = pattern.find("{}");
    if (at == std::string_view::npos) return line == pattern;
    auto head = pattern.substr(0, at), tail = pattern.substr(at + 2);
    return line.size() > head.size() + tail.size() && text::starts_with(line, head) && text::ends_with(line, tail);
}

// The product's client settings with time-outs that no answer which does come reaches, however loaded the
// machine: a slow answer cut off by the clock would turn into ApiError::connection() and fail a test that checks
// the answer.
inline ClientOptions patient_timeouts() {
    ClientOptions o;
    o.api.connect_timeout = std::chrono::seconds(60);
    o.api.total_timeout = std::chrono::seconds(60);
    return o;
}

// For a server that falls silent (Route::Action::Hang, or StallBody once it reaches the silence): only the total
// time-out ends the call, and a short one ends the test soon. Not shorter than this: the warning tells whether
// the answer's head had come before the silence, and on a loaded machine a head can take more than a second.
inline ClientOptions silent_server_timeouts() {
    ClientOptions o = patient_timeouts();
    o.api.total_timeout = std::chrono::seconds(5);
    return o;
}

inline ApiClient client_for(const std::string& base, const ClientOptions& options = patient_timeouts()) {
    auto c = ApiClient::create(base, options);
    if (!c) throw std::runtime_error("cannot build the client");
    return std::move(c).value();
}

// A base URL on which nothing listens.
inline std::string refused_base() { return "https://127.0.0.1:" + std::to_string(qm::test::free_port()); }

inline std::string envelope(int code, std::string_view message, std::string_view data_member = "") {
    std::string out = "{\"code\":" + std::to_string(code) + ",\"message\":\"" + std::string(message) + "\"";
    if (!data_member.empty()) out += ",\"data\":" + std::string(data_member);
    return out + "}";
}

}  // namespace qm::api::test_fixture
