// Shared pieces of the back-end client tests: log capture and clients pointed at the local test server.
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "support/https_server.hpp"

namespace qm::api::test_fixture {

// Collects the records logged while it lives.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) { log::add_sink(sink_); }
    ~LogCapture() { log::remove_sink(sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Each line without its time stamp and the padding of the level word ("WARN message k=v").
    std::vector<std::string> lines() const {
        std::string all = stream_.str();
        std::vector<std::string> out;
        for (auto line : text::split(all, '\n')) {
            if (line.empty()) continue;
            auto z = line.find('Z');
            out.emplace_back(text::trim_ascii(z == std::string_view::npos ? line : line.substr(z + 1)));
        }
        return out;
    }
    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// True when the line is the pattern with "{}" standing for a non-empty text of the failing layer.
inline bool matches(std::string_view line, std::string_view pattern) {
    auto at = pattern.find("{}");
    if (at == std::string_view::npos) return line == pattern;
    auto head = pattern.substr(0, at), tail = pattern.substr(at + 2);
    return line.size() > head.size() + tail.size() && text::starts_with(line, head) && text::ends_with(line, tail);
}

// The product's client settings with a short total time-out, so that a silent server ends a test quickly.
inline ClientOptions short_timeouts(std::chrono::milliseconds total = std::chrono::milliseconds(1500)) {
    ClientOptions o;
    o.api.total_timeout = total;
    return o;
}

inline ApiClient client_for(const std::string& base, const ClientOptions& options = short_timeouts()) {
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
