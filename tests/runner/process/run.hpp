// One game started the way the launcher starts it, from any build folder that gives a launch context, and the
// lines it sends.
#pragma once

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/process_start.hpp"

namespace qm::test {

struct Run {
    runner::SpawnedGame game;
    Channel<std::string>::Receiver lines;
};

template <class Build>
Run start(const Build& build, std::vector<std::string> args) {
    auto [sender, receiver] = Channel<std::string>::make(runner::kGameLineCapacity);
    auto game = runner::spawn_minecraft_process(build.context(std::move(args)), std::move(sender));
    if (!game) throw std::runtime_error(game.error());
    return Run{std::move(*game), std::move(receiver)};
}

// Every line sent, up to the end of the channel.
inline std::vector<std::string> drain(Channel<std::string>::Receiver& lines) {
    std::vector<std::string> out;
    while (auto line = lines.recv_for(std::chrono::seconds(60))) out.push_back(std::move(*line));
    return out;
}

inline bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace qm::test
