// One launch, from the storage settings to the end of the game, as a stream of events: the storage settings
// from the back end, the build's manifest, the Java runtime, the assets, the client files with the client-jar
// check and the authentication agent, then the game start and its exit report. A status with its progress
// fraction comes before each stage; the synchronisation progress and the game's output are forwarded; the
// launch ends with the game's exit, a failure text, or silently when it was cancelled.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/client.hpp"
#include "net/http.hpp"
#include "common/channel.hpp"
#include "common/result.hpp"
#include "runner/launch_records.hpp"
#include "runner/process_start.hpp"
#include "sync/manifest.hpp"
#include "sync/progress.hpp"
#include "sync/s3_sign.hpp"
#include "sync/store_access.hpp"

namespace qm::runner {

inline constexpr std::size_t kLaunchEventCapacity = 100;
inline constexpr std::size_t kJavaProgressCapacity = 100;
inline constexpr std::size_t kAssetProgressCapacity = 50;
inline constexpr std::size_t kClientProgressCapacity = 50;

// The text a cancelled launch ends with; it is never reported.
inline constexpr std::string_view kLaunchCancelledText = "Запуск отменен";

// The four places where the launch reads its cancel flag: before the first stage, after the client files and
// the agent, after the start status, and right before the game starts.
enum class CancelPoint { BeforeFirstStage, AfterSync, AfterStartStatus, BeforeProcessStart };

using ProgressSender = Channel<sync::SyncProgress>::Sender;

// The stages the pipeline calls, in this order. `default_launch_stages` gives the product's; tests replace some.
struct LaunchStages {
    std::function<Result<sync::ClientManifest, std::string>(const sync::StoreAccess&, std::string_view version,
                                                            std::string_view slug)>
        fetch_manifest;
    // The sender is the stage's: the Java progress ends when the stage drops it.
    std::function<Result<std::filesystem::path, std::string>(const sync::StoreAccess&, const std::filesystem::path& game_dir,
                                                             std::uint32_t java_major, ProgressSender)>
        ensure_java_runtime;
    std::function<Result<Unit, std::string>(const sync::StoreAccess&, std::string_view index_id,
                                            const std::filesystem::path& assets_dir, ProgressSender&)>
        sync_assets;
    std::function<Result<Unit, std::string>(const sync::StoreAccess&, std::string_view version, std::string_view slug,
                                            const std::filesystem::path& build_dir, const sync::ClientManifest&,
                                            const std::map<std::string, bool>& optional_mods, ProgressSender)>
        sync_client_files;
    std::function<Result<std::filesystem::path, std::string>(const sync::StoreAccess&, const std::filesystem::path& build_dir,
                                                             const std::optional<std::string>& agent_key)>
        ensure_authlib_injector;
    std::function<Result<SpawnedGame, std::string>(const LaunchContext&, std::optional<GameLineSender>)> spawn;
    // Called right before the flag is read at each cancel point (may be empty).
    std::function<void(CancelPoint)> at_cancel_point;
};

LaunchStages default_launch_stages();

// The events of one launch. Nothing runs until the first `next`; the stream ends once the launch has ended
// and every forwarder has passed on what it had. Dropping the stream stops nobody: a running game goes on.
class LaunchStream {
public:
    LaunchStream(LaunchStream&&) noexcept;
    LaunchStream& operator=(LaunchStream&&) noexcept;
    ~LaunchStream();

    // Waits for the next event; nothing at the end.
    std::optional<LaunchEvent> next();
    // Waits at most `timeout`; nothing on time-out or at the end (tell them apart with `finished`).
    std::optional<LaunchEvent> next_for(std::chrono::milliseconds timeout);
    bool finished() const;

    struct Pending;

private:
    friend LaunchStream start_launch_pipeline(LaunchParams, CancelFlag, LaunchStages, api::ClientOptions);
    LaunchStream(std::unique_ptr<Pending> pending, Channel<LaunchEvent>::Receiver events);
    void start_if_pending();

    std::unique_ptr<Pending> pending_;
    Channel<LaunchEvent>::Receiver events_;
};

// `clients` builds the back-end client of the storage settings and the object store's transfers.
LaunchStream start_launch_pipeline(LaunchParams params, CancelFlag cancel, LaunchStages stages,
                                   api::ClientOptions clients = {});
inline LaunchStream start_launch_pipeline(LaunchParams params, CancelFlag cancel) {
    return start_launch_pipeline(std::move(params), std::move(cancel), default_launch_stages());
}

// The object-store base URL of the storage settings: white space trimmed, every trailing "/" removed.
std::string store_base_url(std::string_view s3_url);

}  // namespace qm::runner
