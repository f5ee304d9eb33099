// Collects the log lines written while it lives, for tests that check what was logged.
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"
#include "common/text.hpp"

namespace qm::test {

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) { log::add_sink(sink_); }
    ~LogCapture() { log::remove_sink(sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far, whole lines with their time stamps, each ending in "\n" (on Windows the log
    // ends its lines in "\r\n").
    std::string text() const {
        sink_->flush();
        std::string all = stream_.str();
        for (auto at = all.find("\r\n"); at != std::string::npos; at = all.find("\r\n", at + 1)) all.erase(at, 1);
        return all;
    }
    bool contains(std::string_view part) const { return text().find(part) != std::string::npos; }

    // Each line without its time stamp and the padding of the level word ("WARN message k=v").
    std::vector<std::string> lines() const {
        std::string all = text();
        std::vector<std::string> out;
        for (auto line : text::split(all, '\n')) {
            if (line.empty()) continue;
            auto z = line.find('Z');
            out.emplace_back(text::trim_ascii(z == std::string_view::npos ? line : line.substr(z + 1)));
        }
        return out;
    }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace qm::test
