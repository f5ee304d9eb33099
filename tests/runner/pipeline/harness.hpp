// Helpers of the launch pipeline tests: the back end's storage answer, the events of a whole launch and ways
// to look at them.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "runner/launch_pipeline.hpp"
#include "support/https_server.hpp"

namespace qm::runner {
void PrintTo(const LaunchEvent& e, std::ostream* os);
}

namespace qm::test {

// The "data" of a storage-settings answer signed with a key pair; `region` absent leaves the key out.
nlohmann::json storage_data(const std::string& s3_url, const std::optional<std::string>& region,
                            const std::string& access_key, const std::string& secret_key);
// The back end's route of the storage settings answering with that payload.
Route storage_route(const nlohmann::json& data);

// Every event of the launch, up to the end of the stream; fails the test when the stream does not end in time.
std::vector<runner::LaunchEvent> collect(runner::LaunchStream& stream,
                                         std::chrono::seconds limit = std::chrono::seconds(120));

std::vector<float> status_fractions(const std::vector<runner::LaunchEvent>& events);
std::vector<std::string> output_lines(const std::vector<runner::LaunchEvent>& events);
std::vector<std::string> progress_messages(const std::vector<runner::LaunchEvent>& events);

template <class T>
std::vector<T> events_of(const std::vector<runner::LaunchEvent>& events) {
    std::vector<T> out;
    for (const auto& e : events)
        if (e.is<T>()) out.push_back(e.as<T>());
    return out;
}

// The index of the first event of that kind, or the number of events.
template <class T>
std::size_t index_of(const std::vector<runner::LaunchEvent>& events) {
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].is<T>()) return i;
    return events.size();
}

inline const std::vector<float> kAllFractions = {0.05f, 0.15f, 0.20f, 0.35f, 0.60f, 0.95f};

}  // namespace qm::test
