/*
 * Turns the event stream of a launch into plain values a test can compare, and builds the
 * storage-settings answer that a launch asks the back end for. collect drains a LaunchStream into
 * a vector; the extractors at the end filter that vector through events_of, so their results keep
 * the order of arrival. storage_data makes the payload and storage_route wraps it in the
 * code/message/data envelope. PrintTo stands in the namespace of LaunchEvent because GoogleTest
 * finds it by argument-dependent lookup when it prints a failed comparison.
 */
#include "harness.hpp"

#include <gtest/gtest.h>

namespace qm::runner {

void PrintTo(const LaunchEvent& e, std::ostream* os) {
    std::visit(
        [os](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Only the branch of the visited type is compiled, since the other types lack its
            // fields. An alternative without a branch here would still compile and print nothing.
            if constexpr (std::is_same_v<T, LaunchEvent::Status>) *os << "Status(" << v.text << ", " << v.progress << ")";
            if constexpr (std::is_same_v<T, LaunchEvent::SyncProgress>)
                *os << "SyncProgress(" << v.progress.message << ", " << v.progress.done << "/" << v.progress.total << ")";
            if constexpr (std::is_same_v<T, LaunchEvent::GameOutput>) *os << "GameOutput(" << v.line << ")";
            if constexpr (std::is_same_v<T, LaunchEvent::Started>)
                *os << "Started(" << v.server_name << ", " << v.server_slug << ", " << v.pid << ")";
            if constexpr (std::is_same_v<T, LaunchEvent::Exited>)
                *os << "Exited(" << v.info.exit_code << ", " << v.info.lines.size() << " lines)";
            if constexpr (std::is_same_v<T, LaunchEvent::Failed>) *os << "Failed(" << v.text << ")";
        },
        e.value);
}

}  // namespace qm::runner

namespace qm::test {

nlohmann::json storage_data(const std::string& s3_url, const std::optional<std::string>& region,
                            const std::string& access_key, const std::string& secret_key) {
    nlohmann::json data = {{"s3Url", s3_url},
                           {"downloadAuthRequired", true},
                           {"downloadAuthUsername", ""},
                           {"downloadAuthPassword", ""},
                           {"accessKey", access_key},
                           {"secretKey", secret_key}};
    // An empty string counts as present and is written, which keeps it distinct from having no
    // region.
    if (region) data["s3Region"] = *region;
    return data;
}

Route storage_route(const nlohmann::json& data) {
    nlohmann::json envelope = {{"code", 200}, {"message", "ok"}, {"data", data}};
    return Route::answer("GET", "/catalog/storage-config", 200, envelope.dump());
}

std::vector<runner::LaunchEvent> collect(runner::LaunchStream& stream, std::chrono::seconds limit) {
    std::vector<runner::LaunchEvent> events;
    auto end = std::chrono::steady_clock::now() + limit;
    // The limit is checked between polls, so a wait that has already begun can overrun it by up to
    // 500 ms.
    while (std::chrono::steady_clock::now() < end) {
        auto e = stream.next_for(std::chrono::milliseconds(500));
        if (e) {
            events.push_back(std::move(*e));
        } else if (stream.finished()) {
            // Reached when a poll gave nothing and the stream is finished; an empty poll alone may
            // just be a quiet game.
            return events;
        }
    }
    // ADD_FAILURE does not leave the function, so the caller still gets the events gathered so
    // far.
    ADD_FAILURE() << "the launch did not end within " << limit.count() << " s";
    return events;
}

std::vector<float> status_fractions(const std::vector<runner::LaunchEvent>& events) {
    std::vector<float> out;
    for (const auto& s : events_of<runner::LaunchEvent::Status>(events)) out.push_back(s.progress);
    return out;
}

std::vector<std::string> output_lines(const std::vector<runner::LaunchEvent>& events) {
    std::vector<std::string> out;
    for (const auto& g : events_of<runner::LaunchEvent::GameOutput>(events)) out.push_back(g.line);
    return out;
}

std::vector<std::string> progress_messages(const std::vector<runner::LaunchEvent>& events) {
    std::vector<std::string> out;
    for (const auto& p : events_of<runner::LaunchEvent::SyncProgress>(events)) out.push_back(p.progress.message);
    return out;
}

}  // namespace qm::test
