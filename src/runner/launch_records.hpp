// The records that pass between the application and one launch: what the application hands over
// (`LaunchParams` and the cancel flag), what the launch reports back (`LaunchEvent`) and how a game run ended
// (`ProcessExitInfo`). The input of the game start, `LaunchContext`, has a header of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "runner/launch_context.hpp"
#include "sync/progress.hpp"

namespace qm::runner {

// Everything one launch needs; built by the application and moved into the launch pipeline.
struct LaunchParams {
    std::string api_base_url;             // builds the API client for the storage settings; moves into the context
    std::filesystem::path game_directory;  // holds "java", "assets" and "clients"
    std::string server_slug;              // object-store keys and the build folder's name
    std::string server_name;              // shown in texts and `LaunchEvent::Started`
    std::string minecraft_version;        // manifest key, asset index id, assets folder's name
    std::string player_name;
    std::string player_uuid;
    std::string access_token;             // empty when there is none; bearer of the storage-settings call
    std::map<std::string, bool> optional_mods;  // mod id -> enabled
    std::uint16_t memory_mb = 0;          // the maximum Java heap in MB

    bool operator==(const LaunchParams&) const = default;
};

// Shared between the application (which sets it) and the pipeline (which only reads it).
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// How one game run ended.
struct ProcessExitInfo {
    std::vector<std::string> lines;  // the last output lines, oldest first, at most 500; stderr ones "[ERROR] …"
    std::int32_t exit_code = -1;     // -1 when waiting for the process failed
    bool success = false;            // exactly when the exit code is 0

    bool operator==(const ProcessExitInfo&) const = default;
};

// The exit report of a run: the code and success flag derived from each other.
ProcessExitInfo make_exit_info(std::vector<std::string> lines, std::int32_t exit_code);

// One event of a launch. Copies are deep: a copy shares nothing with its original.
struct LaunchEvent {
    struct Status {
        std::string text;
        float progress = 0;  // 0 to 1
        bool operator==(const Status&) const = default;
    };
    struct SyncProgress {
        sync::SyncProgress progress;
        bool operator==(const SyncProgress&) const = default;
    };
    struct GameOutput {
        std::string line;
        bool operator==(const GameOutput&) const = default;
    };
    struct Started {
        std::string server_name;
        std::string server_slug;
        std::uint32_t pid = 0;
        bool operator==(const Started&) const = default;
    };
    struct Exited {
        ProcessExitInfo info;
        bool operator==(const Exited&) const = default;
    };
    struct Failed {
        std::string text;  // for the user
        bool operator==(const Failed&) const = default;
    };

    std::variant<Status, SyncProgress, GameOutput, Started, Exited, Failed> value;

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T& as() const { return std::get<T>(value); }

    bool operator==(const LaunchEvent&) const = default;
};

}  // namespace qm::runner
