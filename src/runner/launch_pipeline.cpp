/*
 * Runs a launch as a chain of stages on a thread of its own and tells its course through one
 * channel of events. start_launch_pipeline only stores the parameters; the first read of the
 * stream starts the thread. run_body then works through settings, downloads, checks and the
 * process start, and the first failure ends it. Progress and game lines come in on channels of
 * their own, which forwarder threads merge into the events. The stream ends when the launch and
 * its forwarders have let go of their senders.
 */
#include "runner/launch_pipeline.hpp"

#include <fmt/format.h>

#include <future>
#include <system_error>
#include <thread>

#include "api/client.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "runner/natives.hpp"
#include "sync/assets.hpp"
#include "sync/authlib_injector.hpp"
#include "sync/client_mirror.hpp"
#include "sync/java_runtime.hpp"
#include "sync/manifest_fetch.hpp"

namespace qm::runner {

namespace fs = std::filesystem;

namespace {

const log::Logger logger{"quillmarsh_launcher::runner"};

using EventSender = Channel<LaunchEvent>::Sender;

// Passes every value of a stage's channel on as an event, waiting for room, until the stage's senders are gone.
// Without a thread the values are lost (the channel is closed to its senders), never the launch. The future
// is ready once the forwarder has passed on its last value.
template <class T, class Wrap>
std::shared_future<void> start_forwarder(typename Channel<T>::Receiver source, EventSender events, Wrap wrap) {
    std::promise<void> done;
    // Taken before the promise moves into the thread, because it is out of reach afterwards.
    std::shared_future<void> forwarded = done.get_future().share();
    try {
        // The thread owns both channel ends and the promise, so it can be detached and outlive
        // this call.
        std::thread([source = std::move(source), events = std::move(events), wrap, done = std::move(done)]() mutable {
            while (auto value = source.recv()) (void)events.send(LaunchEvent{wrap(std::move(*value))});
            done.set_value();
        }).detach();
    } catch (const std::system_error& e) {
        logger.warn(fmt::format("Forwarding thread could not be started: {}", e.what()));
        // Hands back a future that is already finished, so a stage that waits for its forwarder
        // goes on at once.
        std::promise<void> none;
        none.set_value();
        return none.get_future().share();
    }
    return forwarded;
}

// A stage's progress channel with its forwarder. The next stage's status waits for `forwarded`, so a late
// value of a finished stage never lands after it (the bar and the text belong to the stage that runs).
struct StageProgress {
    // Has to be given away or destroyed before anyone waits for `forwarded`; while it lives, the
    // forwarder keeps waiting for values.
    ProgressSender sender;
    std::shared_future<void> forwarded;
};

// The forwarder gets its own copy of the event sender, so the stream cannot end while progress is
// still being passed on.
StageProgress progress_channel(std::size_t capacity, const EventSender& events) {
    auto [sender, receiver] = Channel<sync::SyncProgress>::make(capacity);
    auto forwarded = start_forwarder<sync::SyncProgress>(std::move(receiver), events, [](sync::SyncProgress p) {
        return LaunchEvent::SyncProgress{std::move(p)};
    });
    return {std::move(sender), std::move(forwarded)};
}

// All that one launch owns. It moves into the launch thread as a whole, so nothing here depends on
// the caller staying alive.
struct Launch {
    LaunchParams params;
    CancelFlag cancel;
    LaunchStages stages;
    api::ClientOptions clients;
    EventSender events;

    // The optional hook runs before the flag is read, so a cancel set by the hook takes effect at
    // this same point.
    bool cancelled(CancelPoint point) const {
        if (stages.at_cancel_point) stages.at_cancel_point(point);
        return cancel->load();
    }
    // Progress is a fraction of the whole, rising from 0.05 to 0.95 over run_body. The result of
    // the send is ignored: a launch does not fail because its events are no longer read.
    void status(std::string text, float progress) {
        (void)events.send(LaunchEvent{LaunchEvent::Status{std::move(text), progress}});
    }
};

using Failure = Err<std::string>;

Failure fail(std::string text) { return err(std::move(text)); }
// Serves to leave run_body early. The text is not sent as a failure, since run_launch stays silent
// while the cancel flag is set.
Failure cancelled_launch() { return fail(std::string(kLaunchCancelledText)); }

// The slug and the version name folders of the game folder ("clients/<slug>", "assets/<version>"); from the
// back end they are outside text, so they must stay one plain name each before anything is written.
Result<Unit, std::string> check_folder_names(const LaunchParams& p) {
    if (!paths::is_safe_component(p.server_slug)) {
        logger.error("Unsafe server slug for a folder name", {{"slug", p.server_slug}});
        return fail(fmt::format("Недопустимый идентификатор сервера '{}'. Пожалуйста, обратитесь к администрации.",
                                text::sanitize_utf8(p.server_slug)));
    }
    if (!paths::is_safe_component(p.minecraft_version)) {
        logger.error("Unsafe game version for a folder name", {{"version", p.minecraft_version}});
        return fail(fmt::format("Недопустимая версия игры '{}'. Пожалуйста, обратитесь к администрации.",
                                text::sanitize_utf8(p.minecraft_version)));
    }
    return ok();
}

// Returns only after the game has ended or the launch has failed or been cancelled. An error holds
// the text for the player, and the details go to the log where they differ.
Result<Unit, std::string> run_body(Launch& l) {
    const LaunchParams& p = l.params;
    if (l.cancelled(CancelPoint::BeforeFirstStage)) return cancelled_launch();
    l.status("Подключение к серверу…", 0.05f);
    // Comes before the first request and the first folder, so a bad name leaves no trace on disk.
    if (auto names = check_folder_names(p); !names) return names;

    auto api = api::ApiClient::create(p.api_base_url, l.clients);
    if (!api) {
        logger.error(fmt::format("API error: {}", api.error().text()));
        return fail(fmt::format("Ошибка подключения к API: {}", api.error().text()));
    }
    // The storage settings hold the object-store keys: they are asked for as the signed-in player.
    auto storage = (p.access_token.empty() ? *api : api->with_auth(p.access_token)).get_storage_config();
    if (!storage) {
        logger.error(fmt::format("Storage config error: {}", storage.error().text()));
        return fail(fmt::format("Ошибка получения настроек загрузки файлов: {}", storage.error().text()));
    }
    sync::StoreAccess store;
    // Points into `api`, which therefore has to live as long as any stage uses the store; both are
    // locals of this function.
    store.client = &api->download_client;
    store.base_url = store_base_url(storage->s3_url);
    // Also catches an address of only blanks or slashes, which store_base_url reduces to nothing.
    if (store.base_url.empty()) {
        logger.error("S3 URL is empty in storage config");
        return fail("Адрес сервера файлов не настроен в конфигурации. Пожалуйста, обратитесь к администрации.");
    }
    auto credentials = storage->s3_credentials();
    // A missing pair and a pair with one empty half are refused alike, before any download is
    // tried.
    if (!credentials || credentials->first.empty() || credentials->second.empty()) {
        logger.error("S3 credentials missing in storage config");
        return fail(
            "Параметры авторизации на сервере файлов не настроены. Пожалуйста, обратитесь к администрации.");
    }
    store.auth = {std::string(credentials->first), std::string(credentials->second),
                  storage->s3_region.value_or(std::string(api::kDefaultS3Region))};

    l.status("Загрузка манифеста сборки…", 0.15f);
    auto manifest = l.stages.fetch_manifest(store, p.minecraft_version, p.server_slug);
    if (!manifest) return fail(std::move(manifest).error());

    l.status(fmt::format("Проверка среды Java {}…", manifest->java_version), 0.20f);
    StageProgress java_progress = progress_channel(kJavaProgressCapacity, l.events);
    // The sender moves into the stage and goes away with it, which lets the forwarder finish.
    auto java = l.stages.ensure_java_runtime(store, p.game_directory, manifest->java_version,
                                             std::move(java_progress.sender));
    if (!java) return fail(std::move(java).error());
    // Returns once the forwarder has passed on the last Java progress; a sender still alive at
    // this point would block the launch here.
    java_progress.forwarded.wait();

    std::error_code ec;
    const fs::path assets_dir = p.game_directory / "assets" / paths::from_utf8(p.minecraft_version);
    fs::create_directories(assets_dir, ec);
    l.status("Синхронизация игровых ресурсов (assets)…", 0.35f);
    StageProgress asset_progress = progress_channel(kAssetProgressCapacity, l.events);
    {
        ProgressSender sender = std::move(asset_progress.sender);  // lent to the stage, closed at the block's end
        auto assets = l.stages.sync_assets(store, p.minecraft_version, assets_dir, sender);
        if (!assets) return fail(std::move(assets).error());
    }
    // Must stay outside the block above: inside it, this thread would wait for a channel that its
    // own sender keeps open.
    asset_progress.forwarded.wait();

    l.status("Синхронизация файлов сборки…", 0.60f);
    const fs::path build_dir = p.game_directory / "clients" / paths::from_utf8(p.server_slug);
    fs::create_directories(build_dir, ec);
    StageProgress files_progress = progress_channel(kClientProgressCapacity, l.events);
    // The manifest is only lent here, as the launch context takes it over further down.
    auto files = l.stages.sync_client_files(store, p.minecraft_version, p.server_slug, build_dir, *manifest,
                                            p.optional_mods, std::move(files_progress.sender));
    if (!files) return fail(std::move(files).error());
    files_progress.forwarded.wait();

    // Either name will do, and these are the same two that the class path looks for. An error
    // while looking counts as a missing file.
    if (!fs::exists(build_dir / "minecraft.jar", ec) && !fs::exists(build_dir / "client.jar", ec)) {
        logger.error(fmt::format("Client jar (minecraft.jar / client.jar) is missing for {}", p.server_name));
        return fail(fmt::format("Основной файл игры minecraft.jar не найден для сборки '{}' (версия {}). Пожалуйста, "
                                "обратитесь к администрации сервера.",
                                p.server_name, p.minecraft_version));
    }
    // A failed agent step with a usable jar still in place only costs a warning; with no jar at all the game
    // would sign in against the wrong authority, so the launch stops and says why.
    if (auto agent = sync::require_authlib_injector(
            l.stages.ensure_authlib_injector(store, build_dir, storage->authlib_injector_path), build_dir);
        !agent)
        return fail(std::move(agent).error());

    // The stages are not handed the cancel flag, so a cancel during the downloads takes effect
    // here.
    if (l.cancelled(CancelPoint::AfterSync)) return cancelled_launch();
    l.status("Запуск игрового клиента…", 0.95f);
    // Asked again because sending the status may have waited for room in the channel, and a cancel
    // may have come meanwhile.
    if (l.cancelled(CancelPoint::AfterStartStatus)) return cancelled_launch();

    LaunchContext context;
    context.java_path = std::move(*java);
    context.game_dir = build_dir;
    context.assets_dir = assets_dir;
    // These moves empty parts of `l.params`, which `p` refers to. From here on `p` may be used
    // only for the fields left in place: the server's name and slug and the memory size.
    context.player_name = std::move(l.params.player_name);
    context.player_uuid = std::move(l.params.player_uuid);
    context.access_token = std::move(l.params.access_token);
    context.manifest = std::move(*manifest);
    context.api_base_url = std::move(l.params.api_base_url);
    context.memory_mb = p.memory_mb;
    auto [line_sender, line_receiver] = Channel<std::string>::make(kGameLineCapacity);
    // The future is not kept, as nothing waits for the game lines: some may still follow the exit
    // event while the readers use up their grace time.
    start_forwarder<std::string>(std::move(line_receiver), l.events,
                                 [](std::string line) { return LaunchEvent::GameOutput{std::move(line)}; });

    // Last chance to stop without a process. Returning drops the line sender, and with it the
    // forwarder started above ends.
    if (l.cancelled(CancelPoint::BeforeProcessStart)) return cancelled_launch();
    auto game = l.stages.spawn(context, std::move(line_sender));
    if (!game) return fail(fmt::format("Не удалось запустить процесс Java: {}", game.error()));
    // The start takes a while (natives, fix-ups, the process): a cancel that came meanwhile must not leave a
    // game behind that the launcher no longer tracks.
    if (l.cancel->load()) {
        logger.info(fmt::format("Запуск отменен во время старта игры: процесс {} остановлен", game->pid));
        // Stops the process and then waits for its exit report, so the launch does not end before
        // the game's supervision has.
        stop_minecraft_process(game->pid);
        (void)game->exit.recv();
        return cancelled_launch();
    }

    (void)l.events.send(LaunchEvent{LaunchEvent::Started{p.server_name, p.server_slug, game->pid}});
    // Blocks for as long as the game runs. Nothing comes back when the supervision went away
    // without a report.
    auto report = game->exit.recv();
    // A substitute report with code -1 lets the exit event follow the start event in this case
    // too.
    if (!report) report = make_exit_info({"Канал наблюдения за процессом был закрыт"}, -1);
    (void)l.events.send(LaunchEvent{LaunchEvent::Exited{std::move(*report)}});
    // A crash of the game still counts as a completed launch; its exit code travels in the report.
    return ok();
}

// Takes the launch by value, so its event sender goes away when the function returns and the
// stream can end after the last event.
void run_launch(Launch launch) {
    // The launch runs on a thread of its own: whatever a stage throws ends this launch, never the launcher.
    Result<Unit, std::string> body = ok();
    try {
        body = run_body(launch);
    } catch (const std::exception& e) {
        // The exception's text goes to the log only; the player gets a general message.
        logger.error(fmt::format("Launch stopped by an unexpected error: {}", e.what()));
        body = err(std::string("Не удалось запустить игру: внутренняя ошибка лаунчера"));
    }
    // A cancelled launch ends its stream without a failure event, even when a stage failed by
    // itself after the flag was set.
    if (!body && !launch.cancel->load())
        (void)launch.events.send(LaunchEvent{LaunchEvent::Failed{std::move(body).error()}});
}

}  // namespace

// " store/files// " becomes "store/files", so a path can be joined with a single slash. Blank
// input gives an empty string, which run_body refuses.
std::string store_base_url(std::string_view s3_url) {
    std::string_view url = text::trim(s3_url);
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

// Connects the stages to the real sync functions. The lambdas capture nothing and take client,
// address, keys and limits from the store given with each call, so the result can be kept and
// copied freely.
LaunchStages default_launch_stages() {
    LaunchStages s;
    s.fetch_manifest = [](const sync::StoreAccess& store, std::string_view version, std::string_view slug) {
        return sync::fetch_manifest(*store.client, store.base_url, store.auth, version, slug, store.limits);
    };
    s.ensure_java_runtime = [](const sync::StoreAccess& store, const fs::path& game_dir, std::uint32_t major,
                               ProgressSender progress) {
        return sync::ensure_java_runtime(*store.client, store.base_url, store.auth, game_dir, major,
                                         std::move(progress), store.limits);
    };
    s.sync_assets = [](const sync::StoreAccess& store, std::string_view index_id, const fs::path& assets_dir,
                       ProgressSender& progress) {
        return sync::sync_assets(*store.client, store.base_url, store.auth, index_id, assets_dir, progress,
                                 store.limits);
    };
    s.sync_client_files = [](const sync::StoreAccess& store, std::string_view version, std::string_view slug,
                             const fs::path& build_dir, const sync::ClientManifest& manifest,
                             const std::map<std::string, bool>& optional_mods, ProgressSender progress) {
        // The extraction of the natives goes along as a callback. build_command_line calls the
        // same function again right before the start.
        return sync::sync_client_files(store.auth, *store.client, store.base_url, version, slug, build_dir, manifest,
                                       optional_mods, std::move(progress), ensure_natives_extracted, store.limits);
    };
    s.ensure_authlib_injector = [](const sync::StoreAccess& store, const fs::path& build_dir,
                                   const std::optional<std::string>& agent_key) {
        return sync::ensure_authlib_injector(*store.client, store.base_url, build_dir, agent_key, store.auth,
                                             store.limits);
    };
    s.spawn = spawn_minecraft_process;
    return s;
}

// The ingredients of a launch that nobody has read from yet. It holds the only event sender at
// this stage, so dropping an unread stream discards everything without having run a stage.
struct LaunchStream::Pending {
    LaunchParams params;
    CancelFlag cancel;
    LaunchStages stages;
    api::ClientOptions clients;
    EventSender events;
};

LaunchStream::LaunchStream(std::unique_ptr<Pending> pending, Channel<LaunchEvent>::Receiver events)
    : pending_(std::move(pending)), events_(std::move(events)) {}
// The special members are defined here because unique_ptr needs the complete Pending to destroy
// it.
LaunchStream::LaunchStream(LaunchStream&&) noexcept = default;
LaunchStream& LaunchStream::operator=(LaunchStream&&) noexcept = default;
LaunchStream::~LaunchStream() = default;

// Empties pending_ before anything else, so the launch starts at most once, even when the thread
// cannot be created. No lock guards this step: one thread at a time may read the stream.
void LaunchStream::start_if_pending() {
    if (!pending_) return;
    auto pending = std::move(pending_);
    // Filled by position, so the order has to match the fields of Launch.
    Launch launch{std::move(pending->params), std::move(pending->cancel), std::move(pending->stages),
                  std::move(pending->clients), std::move(pending->events)};
    try {
        std::thread(run_launch, std::move(launch)).detach();
    } catch (const std::system_error& e) {
        // No thread, no launch: the sender went down with the lambda's arguments, so the stream just ends.
        logger.error(fmt::format("Launch thread could not be started: {}", e.what()));
    }
}

// Waits for the next event; an empty result means that the stream has ended.
std::optional<LaunchEvent> LaunchStream::next() {
    start_if_pending();
    return events_.recv();
}

// An empty result can also mean that the time ran out; finished() tells the two apart.
std::optional<LaunchEvent> LaunchStream::next_for(std::chrono::milliseconds timeout) {
    start_if_pending();
    return events_.recv_for(timeout);
}

// A stream not yet read from is not finished, though no event has come from it.
bool LaunchStream::finished() const { return !pending_ && events_.finished(); }

// Does no work and starts no thread, so it returns at once. The channel exists from the start,
// which lets the stream hold its receiver before there is a launch.
LaunchStream start_launch_pipeline(LaunchParams params, CancelFlag cancel, LaunchStages stages,
                                   api::ClientOptions clients) {
    auto [sender, receiver] = Channel<LaunchEvent>::make(kLaunchEventCapacity);
    auto pending = std::make_unique<LaunchStream::Pending>(LaunchStream::Pending{
        std::move(params), std::move(cancel), std::move(stages), std::move(clients), std::move(sender)});
    return LaunchStream(std::move(pending), std::move(receiver));
}

}  // namespace qm::runner
