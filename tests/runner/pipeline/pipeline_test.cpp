// The launch pipeline over the local back end, with the object-store stages replaced by small stand-ins and
// the real game start: the order of events, the failure texts, the cancel points and the start that a cancel
// overtakes.
#include "runner/launch_pipeline.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "common/log.hpp"
#include "harness.hpp"
#include "support/support.hpp"
#include "support/tiny_game.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using runner::CancelPoint;
using runner::LaunchEvent;
namespace fs = std::filesystem;

constexpr const char* kStoreUrl = "http://127.0.0.1:9/bucket";

// Each test gets a new temporary directory, cancel flag and call log, while the HTTPS server is
// shared by the suite. The stage lambdas capture this, so a launch has to be over before its
// fixture is destroyed; run() sees to that by draining the stream.
class Pipeline : public ::testing::Test {
protected:
    // Derived fixtures inherit this pair, so each parameterised suite makes its own server in the
    // same static pointer and drops it at the end.
    static void SetUpTestSuite() { backend_ = std::make_unique<test::HttpsServer>(); }
    static void TearDownTestSuite() { backend_.reset(); }

    // The server outlives the single test, so a route set by the test before, or a request it left
    // in the log, would otherwise distort this one's results.
    void SetUp() override {
        backend_->set_routes({test::storage_route(test::storage_data(kStoreUrl, "eu-test-1", "AK", "SK"))});
        backend_->clear_requests();
    }

    // A set of parameters that passes the name checks; tests that need a bad address, slug or
    // version change their own copy. The slug also names the build's folder, clients/tiny under
    // the temporary directory.
    runner::LaunchParams params() const {
        runner::LaunchParams p;
        p.api_base_url = backend_->base_url();
        p.game_directory = dir_.path();
        p.server_slug = "tiny";
        p.server_name = "Tiny Server";
        p.minecraft_version = "1.20.1";
        p.player_name = "Steve";
        p.player_uuid = "0123456789abcdef0123456789abcdef";
        p.access_token = "secret-access-token";
        p.memory_mb = 1024;
        return p;
    }

    // The mutex lets a stage log from another thread than the one that reads; calls() returns a
    // copy made under the same lock.
    void called(const char* stage) {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(stage);
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Stand-ins that report a little progress and leave the tiny game as the build's client jar.
    runner::LaunchStages stages() {
        // The lambdas read game_args_ and client_jar_name_ when the stage runs, not here, so a
        // test may change them at any time before the launch starts.
        runner::LaunchStages s;
        s.fetch_manifest = [this](const sync::StoreAccess& store, std::string_view version, std::string_view slug)
            -> Result<sync::ClientManifest, std::string> {
            called("manifest");
            {
                // called() has released mutex_ by now. Holding the lock across that call would
                // deadlock, because std::mutex is not recursive.
                std::lock_guard lock(mutex_);
                store_ = store;
            }
            // The manifest echoes the slug and version it was asked for. The main class and
            // arguments are those of the tiny game, because the spawn stage below starts a real
            // process with them.
            sync::ClientManifest m;
            m.server_slug = std::string(slug);
            m.minecraft_version = std::string(version);
            m.main_class = "TinyGame";
            m.client_args = game_args_;
            return m;
        };
        s.ensure_java_runtime = [this](const sync::StoreAccess&, const fs::path&, std::uint32_t major,
                                       runner::ProgressSender progress) -> Result<fs::path, std::string> {
            called("java");
            (void)progress.try_send({fmt::format("Java {}: проверка среды...", major), 0, 1});
            // A real Java of this machine is needed, since the start of the game is not replaced.
            return test::system_java();
        };
        s.sync_assets = [this](const sync::StoreAccess&, std::string_view, const fs::path&,
                               runner::ProgressSender&) -> Result<Unit, std::string> {
            called("assets");
            return ok();
        };
        s.sync_client_files = [this](const sync::StoreAccess&, std::string_view, std::string_view,
                                     const fs::path& build_dir, const sync::ClientManifest&,
                                     const std::map<std::string, bool>&,
                                     runner::ProgressSender progress) -> Result<Unit, std::string> {
            called("client_files");
            // copy_file throws when the target folder is missing, so the pipeline must have
            // created build_dir before this stage. Overwriting lets the copy succeed when a jar is
            // already there.
            fs::copy_file(test::tiny_game_jar(), build_dir / client_jar_name_, fs::copy_options::overwrite_existing);
            (void)progress.try_send({client_jar_name_, 1, 1});
            return ok();
        };
        s.ensure_authlib_injector = [this](const sync::StoreAccess&, const fs::path& build_dir,
                                           const std::optional<std::string>&) -> Result<fs::path, std::string> {
            called("agent");
            // Only the path is returned and no file is written; a test that needs a jar in that
            // place writes one itself.
            return build_dir / "libraries" / "authlib-injector.jar";
        };
        s.spawn = [this](const runner::LaunchContext& context, std::optional<runner::GameLineSender> lines) {
            // The real start with a log entry in front of it, so a missing "spawn" in calls()
            // shows that a launch stopped before the game.
            called("spawn");
            return runner::spawn_minecraft_process(context, std::move(lines));
        };
        return s;
    }

    // Blocks until the stream ends or collect gives up. cancel_ is handed over as it stands, so a
    // test that wants the launch cancelled from the outset sets it before calling this.
    std::vector<LaunchEvent> run(runner::LaunchStages s) {
        auto stream = runner::start_launch_pipeline(params(), cancel_, std::move(s));
        return test::collect(stream);
    }

    static inline std::unique_ptr<test::HttpsServer> backend_;
    // Serves as the game directory, so the build folder and the console log land under it.
    test::TempDir dir_;
    // The pipeline watches the same flag that tests and stages set through this handle, so a store
    // made in the middle of a stage is seen by the running launch.
    runner::CancelFlag cancel_ = runner::make_cancel_flag();
    // The launch fills in the placeholder: with the player name Steve the game receives
    // --username=Steve and prints it back as "ARG --username=Steve".
    std::vector<std::string> game_args_ = {"--qm-lines=3", "--username=${auth_player_name}"};
    std::string client_jar_name_ = "minecraft.jar";
    std::mutex mutex_;
    std::vector<std::string> calls_;
    // Stays empty until the manifest stage runs, which tells a launch that failed earlier from one
    // that reached the stages.
    std::optional<sync::StoreAccess> store_;
};

// The undisturbed launch, checked from three sides: the events the application sees, the request
// the back end received and the order in which the stages were called.
TEST_F(Pipeline, ASuccessfulLaunchReportsEveryStageThenTheStartThenTheExit) {
    auto events = run(stages());
    // Fatal and first, because a failed launch would break nearly every check below and bury the
    // text that explains it.
    ASSERT_TRUE(test::events_of<LaunchEvent::Failed>(events).empty()) << ::testing::PrintToString(events);
    EXPECT_EQ(test::status_fractions(events), test::kAllFractions);
    std::vector<std::string> texts;
    for (const auto& s : test::events_of<LaunchEvent::Status>(events)) texts.push_back(s.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Подключение к серверу…", "Загрузка манифеста сборки…",
                                               "Проверка среды Java 17…", "Синхронизация игровых ресурсов (assets)…",
                                               "Синхронизация файлов сборки…", "Запуск игрового клиента…"}));

    auto started = test::events_of<LaunchEvent::Started>(events);
    auto exited = test::events_of<LaunchEvent::Exited>(events);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(exited.size(), 1u);
    EXPECT_EQ(started[0].server_name, "Tiny Server");
    EXPECT_EQ(started[0].server_slug, "tiny");
    EXPECT_GT(started[0].pid, 0u);
    // Ends up as the index of the last status, so one comparison with Started places all the
    // statuses before the start.
    std::size_t last_status = 0;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].is<LaunchEvent::Status>()) last_status = i;
    EXPECT_LT(last_status, test::index_of<LaunchEvent::Started>(events));
    EXPECT_LT(test::index_of<LaunchEvent::Started>(events), test::index_of<LaunchEvent::Exited>(events));
    EXPECT_EQ(exited[0].info.exit_code, 0);
    EXPECT_TRUE(exited[0].info.success);
    EXPECT_FALSE(exited[0].info.lines.empty());

    auto progress = test::progress_messages(events);
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Java 17: проверка среды..."), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), "minecraft.jar"), progress.end());
    auto lines = test::output_lines(events);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "line 3"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ARG --username=Steve"), lines.end()) << "the player name reaches the game";

    auto requests = backend_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/catalog/storage-config");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-access-token")
        << "the storage settings hold the store's keys: they are asked for as the signed-in player";
    EXPECT_EQ(calls(), (std::vector<std::string>{"manifest", "java", "assets", "client_files", "agent", "spawn"}));
}

TEST_F(Pipeline, AFloodOfOutputNeverWaitsForAnApplicationThatDoesNotRead) {
    // Far more lines than the channels can hold, so the pipeline is forced to choose between
    // dropping output and blocking the game.
    game_args_ = {"--qm-lines=10000", "--qm-exit=0"};
    auto stream = runner::start_launch_pipeline(params(), cancel_, stages());
    std::uint32_t pid = 0;
    // The loop also ends when next_for yields nothing, at the end of the stream or after 60 s. The
    // pid then stays 0 and the assertion below stops the test.
    while (auto e = stream.next_for(60s)) {
        if (e->is<LaunchEvent::Started>()) {
            pid = e->as<LaunchEvent::Started>().pid;
            break;
        }
    }
    ASSERT_GT(pid, 0u);
    // Nobody reads the events now: the event channel fills, then the line channel; the game must still run
    // through its output to its end, and the console log must hold every line.
    const auto console = dir_.path() / "clients" / "tiny" / "logs" / "console.log";
    // The process is watched from outside, by its pid. Waiting for Exited would mean reading the
    // stream, and that would free the very channels that have to stay full.
    EXPECT_TRUE(test::eventually([&] { return test::process_gone(pid); }, 60s)) << "the game is blocked";
    // Draining starts only once the game is gone. Exited must still come through, although output
    // events before it were dropped.
    auto events = test::collect(stream);
    auto text = test::read_file(console);
    EXPECT_NE(text.find("\nline 1\n"), std::string::npos);
    EXPECT_NE(text.find("\nline 10000\n"), std::string::npos);
    auto exited = test::events_of<LaunchEvent::Exited>(events);
    ASSERT_EQ(exited.size(), 1u);
    // The exit report keeps its own lines apart from the event channel, so it ends with the last
    // line even when that line's GameOutput was dropped.
    EXPECT_EQ(exited[0].info.lines.back(), "line 10000");
    EXPECT_LT(test::output_lines(events).size(), 10000u) << "lines beyond what the channels hold are dropped";
}

TEST_F(Pipeline, OnlyAClientJarIsEnoughToStart) {
    // The jar is copied under this name alone, so the build folder holds no minecraft.jar and the
    // launch has to accept the second name.
    client_jar_name_ = "client.jar";
    auto events = run(stages());
    EXPECT_EQ(test::events_of<LaunchEvent::Started>(events).size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(test::events_of<LaunchEvent::Exited>(events).size(), 1u);
}

// send waits for room where try_send gives up. All 500 values must therefore arrive, in order,
// however slowly the events are read.
TEST_F(Pipeline, ProgressThatTheStageSendsWithWaitingIsNeverLost) {
    auto s = stages();
    auto inner = s.sync_client_files;
    s.sync_client_files = [inner](const sync::StoreAccess& a, std::string_view v, std::string_view slug,
                                  const fs::path& b, const sync::ClientManifest& m,
                                  const std::map<std::string, bool>& o, runner::ProgressSender progress) {
        for (int i = 1; i <= 500; ++i) progress.send({"file " + std::to_string(i), std::uint64_t(i), 500});
        return inner(a, v, slug, b, m, o, std::move(progress));
    };
    auto events = run(std::move(s));
    std::vector<std::string> files;
    // rfind from position 0 can match only at the very start, so this is a prefix test. It leaves
    // out the Java message and the jar name.
    for (auto& m : test::progress_messages(events))
        if (m.rfind("file ", 0) == 0) files.push_back(m);
    // Fatal on a wrong count, because the loop below indexes files[0] to files[499].
    ASSERT_EQ(files.size(), 500u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(files[i], "file " + std::to_string(i + 1));
}

// Guards the hand-over between stages: the progress of one stage has to be forwarded in full
// before the next status goes out. Otherwise "Java 300" could turn up after the 0.35 status and be
// shown as progress of the assets.
TEST_F(Pipeline, AStagesStatusComesAfterEveryProgressOfTheStageBefore) {
    // Each stage floods its channel (sending with waiting), so its forwarder still holds values when it returns.
    auto s = stages();
    auto java = s.ensure_java_runtime;
    s.ensure_java_runtime = [java](const sync::StoreAccess& a, const fs::path& g, std::uint32_t major,
                                   runner::ProgressSender progress) {
        for (int i = 1; i <= 300; ++i) progress.send({"Java " + std::to_string(i), std::uint64_t(i), 300});
        return java(a, g, major, std::move(progress));
    };
    s.sync_assets = [](const sync::StoreAccess&, std::string_view, const fs::path&,
                       runner::ProgressSender& progress) -> Result<Unit, std::string> {
        for (int i = 1; i <= 300; ++i) progress.send({"asset " + std::to_string(i), std::uint64_t(i), 300});
        return ok();
    };
    auto files = s.sync_client_files;
    s.sync_client_files = [files](const sync::StoreAccess& a, std::string_view v, std::string_view slug,
                                  const fs::path& b, const sync::ClientManifest& m,
                                  const std::map<std::string, bool>& o, runner::ProgressSender progress) {
        for (int i = 1; i <= 300; ++i) progress.send({"file " + std::to_string(i), std::uint64_t(i), 300});
        return files(a, v, slug, b, m, o, std::move(progress));
    };
    auto events = run(std::move(s));

    // The stage each progress value belongs to, by its text, must be the stage of the last status before it.
    const std::vector<std::pair<float, std::string>> stage_of_status = {
        {0.20f, "Java "}, {0.35f, "asset "}, {0.60f, "file "}, {0.60f, "minecraft.jar"}};
    // The fraction of the latest status. 0 matches no entry of the table, so progress that came
    // before the first status would fail as well.
    float stage = 0;
    std::size_t values = 0;
    for (const auto& e : events) {
        if (e.is<LaunchEvent::Status>()) stage = e.as<LaunchEvent::Status>().progress;
        if (!e.is<LaunchEvent::SyncProgress>()) continue;
        ++values;
        const std::string& text = e.as<LaunchEvent::SyncProgress>().progress.message;
        bool matched = false;
        for (const auto& [fraction, prefix] : stage_of_status)
            if (text.starts_with(prefix)) {
                matched = true;
                EXPECT_FLOAT_EQ(stage, fraction) << text << " arrived after the status of a later stage";
            }
        EXPECT_TRUE(matched) << text;
    }
    EXPECT_GE(values, 3u * 300) << "every value sent with waiting arrives";
}

// ---- what the stages are given ----

struct StoreCase {
    // Becomes the suffix of the test's name, so GoogleTest requires it to be unique in the suite
    // and made of letters, digits and underscores.
    const char* name;
    // s3_url and region go into the back end's answer; base_url and auth_region are what the
    // stages must be given in return.
    std::string s3_url;
    std::optional<std::string> region;
    std::string base_url, auth_region;
};
// Without this GoogleTest would print the parameter as raw bytes. The case types further down do
// the same.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class PipelineStore : public Pipeline, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(PipelineStore, StagesGetTheCleanedUrlAndTheRegion) {
    const auto& c = GetParam();
    // Replaces the route from SetUp. The access key is sent as " AK " and expected as "AK", so the
    // trimming is checked for a key as well as for the address.
    backend_->set_routes({test::storage_route(test::storage_data(c.s3_url, c.region, " AK ", "SK"))});
    auto events = run(stages());
    // The manifest stage fills store_, so an empty one means the launch failed before it, and the
    // printed events tell why. The lines below dereference it.
    ASSERT_TRUE(store_) << ::testing::PrintToString(events);
    EXPECT_EQ(store_->base_url, c.base_url);
    EXPECT_EQ(store_->auth.region, c.auth_region);
    EXPECT_EQ(store_->auth.access_key, "AK");
    EXPECT_EQ(store_->auth.secret_key, "SK");
}

// The first address loses its outer spaces and both trailing slashes. A region missing from the
// answer becomes us-east-1, whereas one sent as an empty string stays empty and is not replaced by
// that default.
INSTANTIATE_TEST_SUITE_P(
    Settings, PipelineStore,
    ::testing::Values(StoreCase{"url_trimmed", "  http://127.0.0.1:9/bucket//  ", "eu-test-1", kStoreUrl, "eu-test-1"},
                      StoreCase{"no_region", kStoreUrl, std::nullopt, kStoreUrl, "us-east-1"},
                      StoreCase{"empty_region_kept", kStoreUrl, "", kStoreUrl, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- failures ----

struct BackendCase {
    const char* name;
    // The HTTP status and the raw body are set separately, so a case can send something that is
    // not an envelope, or not JSON at all.
    int status;
    std::string body;
    // Compared in full with the text of Failed, including the prefix and punctuation.
    std::string failure;
};
void PrintTo(const BackendCase& c, std::ostream* os) { *os << c.name; }

class PipelineBackend : public Pipeline, public ::testing::WithParamInterface<BackendCase> {};

// The same wrapping as in storage_route, but returned as text, because these cases go through a
// route that takes its own status and body.
std::string envelope(const nlohmann::json& data) { return nlohmann::json{{"code", 200}, {"message", "ok"}, {"data", data}}.dump(); }

// The settings are asked for after the 0.05 status, so a bad answer leaves that single status, one
// Failed and no call of a stage.
TEST_P(PipelineBackend, FailsAfterTheFirstStatusWithTheText) {
    const auto& c = GetParam();
    backend_->set_routes({test::Route::answer("GET", "/catalog/storage-config", c.status, c.body)});
    auto events = run(stages());
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(failed[0].text, c.failure);
    EXPECT_EQ(test::status_fractions(events), std::vector<float>{0.05f});
    EXPECT_TRUE(calls().empty());
    // Rebuilds the event from its payload to compare it with the last one: nothing may follow the
    // failure.
    EXPECT_EQ(events.back(), LaunchEvent{failed[0]});
}

// The 500 answer gives the general connection text. The message of the 403 answer is shown behind
// the same prefix, without its leading spaces and with a capital first letter. "  ///  " has
// nothing left once spaces and slashes are trimmed, so it counts as no address, and a secret of
// two spaces counts as a missing one.
INSTANTIATE_TEST_SUITE_P(
    Answers, PipelineBackend,
    ::testing::Values(
        BackendCase{"server_error", 500, "oops", "Ошибка получения настроек загрузки файлов: Ошибка соединения с сервером"},
        BackendCase{"rejected", 403, R"({"code":403,"message":"  доступ запрещён"})",
                    "Ошибка получения настроек загрузки файлов: Доступ запрещён"},
        BackendCase{"empty_store_url", 200, envelope(test::storage_data("  ///  ", "r", "AK", "SK")),
                    "Адрес сервера файлов не настроен в конфигурации. Пожалуйста, обратитесь к администрации."},
        BackendCase{"blank_secret_without_fallback", 200, envelope(test::storage_data(kStoreUrl, "r", "AK", "  ")),
                    "Параметры авторизации на сервере файлов не настроены. Пожалуйста, обратитесь к администрации."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pipeline, AnUnreachableBackEndIsAConnectionFailure) {
    auto p = params();
    // Nothing should be listening on a port just reported as free, so there is no HTTP answer at
    // all. The player reads the same text as after the 500 answer.
    p.api_base_url = "https://127.0.0.1:" + std::to_string(test::free_port());
    auto stream = runner::start_launch_pipeline(p, cancel_, stages());
    auto events = test::collect(stream);
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].text, "Ошибка получения настроек загрузки файлов: Ошибка соединения с сервером");
}

// The stages whose error text reaches the player unchanged. The agent and the process start put
// their own words around it and are tested separately.
enum class Breaks { Manifest, Java, Assets, ClientFiles };
struct StageCase {
    const char* name;
    Breaks stage;
    // Both lists include the broken stage, since its status goes out before it is called and it
    // logs itself before failing. For Java that gives statuses up to 0.20 and the calls manifest,
    // java.
    std::vector<float> fractions;
    std::vector<std::string> calls;
};
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class PipelineStage : public Pipeline, public ::testing::WithParamInterface<StageCase> {};

TEST_P(PipelineStage, AFailingStageEndsTheLaunchWithItsOwnText) {
    const auto& c = GetParam();
    auto s = stages();
    // The case's name makes the text unique, so the text of another stage or a general failure
    // cannot pass for it.
    const std::string text = std::string("Текст стадии ") + c.name;
    auto broken = [this, text](const char* stage) {
        called(stage);
        return text;
    };
    switch (c.stage) {
        case Breaks::Manifest:
            // The generic lambda accepts the arguments of whichever stage it replaces. The return
            // type is written out so that err() converts to that stage's own Result.
            s.fetch_manifest = [broken](auto&&...) -> Result<sync::ClientManifest, std::string> { return err(broken("manifest")); };
            break;
        case Breaks::Java:
            s.ensure_java_runtime = [broken](auto&&...) -> Result<fs::path, std::string> { return err(broken("java")); };
            break;
        case Breaks::Assets:
            s.sync_assets = [broken](auto&&...) -> Result<Unit, std::string> { return err(broken("assets")); };
            break;
        case Breaks::ClientFiles:
            s.sync_client_files = [broken](auto&&...) -> Result<Unit, std::string> { return err(broken("client_files")); };
            break;
    }
    auto events = run(std::move(s));
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(failed[0].text, text);
    EXPECT_EQ(test::status_fractions(events), c.fractions);
    EXPECT_EQ(calls(), c.calls);
    // Failed and Started exclude each other here: a launch whose stage broke must not go on to a
    // game.
    EXPECT_TRUE(test::events_of<LaunchEvent::Started>(events).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stages, PipelineStage,
    ::testing::Values(StageCase{"manifest", Breaks::Manifest, {0.05f, 0.15f}, {"manifest"}},
                      StageCase{"java", Breaks::Java, {0.05f, 0.15f, 0.20f}, {"manifest", "java"}},
                      StageCase{"assets", Breaks::Assets, {0.05f, 0.15f, 0.20f, 0.35f}, {"manifest", "java", "assets"}},
                      StageCase{"client_files", Breaks::ClientFiles, {0.05f, 0.15f, 0.20f, 0.35f, 0.60f},
                                {"manifest", "java", "assets", "client_files"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pipeline, AMissingClientJarFailsAfterTheMirrorWithTheServerAndVersion) {
    // The stage itself succeeds, but leaves the jar under neither of the accepted names,
    // minecraft.jar and client.jar.
    client_jar_name_ = "something-else.jar";
    auto events = run(stages());
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(events);
    // The text names the server by its display name, not its slug, since it is meant for the
    // player.
    EXPECT_EQ(failed[0].text,
              "Основной файл игры minecraft.jar не найден для сборки 'Tiny Server' (версия 1.20.1). Пожалуйста, "
              "обратитесь к администрации сервера.");
    // Ends at client_files: the jar is looked for once the files are in place, and before the
    // agent is prepared.
    EXPECT_EQ(calls(), (std::vector<std::string>{"manifest", "java", "assets", "client_files"}));
}

TEST_F(Pipeline, AGameThatCannotStartIsOneFailureWithTheSystemText) {
    auto s = stages();
    // The stage reports success with a path that does not exist, so the failure arises in the real
    // process start and not in the Java stage.
    s.ensure_java_runtime = [](auto&&...) -> Result<fs::path, std::string> { return fs::path("/nonexistent/bin/java"); };
    auto events = run(std::move(s));
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(events);
    // The end of the text is the system's own wording for a missing file, so this expectation
    // holds where the C library words it this way.
    EXPECT_EQ(failed[0].text, "Не удалось запустить процесс Java: No such file or directory");
    // The 0.95 status is sent before the start is attempted, so a failed start still shows the
    // complete list.
    EXPECT_EQ(test::status_fractions(events), test::kAllFractions);
    EXPECT_TRUE(test::events_of<LaunchEvent::Started>(events).empty());
}

TEST_F(Pipeline, AFailingAgentWithAJarInPlaceIsOnlyAWarning) {
    // The sink keeps a reference to this stream, so the stream is declared first and has to
    // outlive the sink's use by the logger.
    std::ostringstream log_text;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text);
    log::add_sink(sink);
    // The agent's path only has to be occupied for the launch to go on; the content is no real
    // jar. That is why the test looks at Started and asserts nothing about how the game exits.
    test::write_file(dir_.path() / "clients" / "tiny" / "libraries" / "authlib-injector.jar", "PK old agent");
    auto s = stages();
    s.ensure_authlib_injector = [](auto&&...) -> Result<fs::path, std::string> { return err(std::string("агент недоступен")); };
    auto events = run(std::move(s));
    // Taken out before the checks, so the logger no longer writes to the stream while it is read,
    // nor after this test has destroyed it.
    log::remove_sink(sink);
    EXPECT_EQ(test::events_of<LaunchEvent::Started>(events).size(), 1u) << ::testing::PrintToString(events);
    EXPECT_TRUE(test::events_of<LaunchEvent::Failed>(events).empty());
    EXPECT_NE(log_text.str().find("WARN authlib-injector не обновлён (агент недоступен)"), std::string::npos)
        << log_text.str();
}

TEST_F(Pipeline, AStageThatThrowsFailsTheLaunchInsteadOfEndingTheLauncher) {
    auto s = stages();
    // Stages normally report errors through their Result; this one throws instead. The exception
    // has to end up as a Failed event with a general text, and "disk gone" must not appear in what
    // the player reads.
    s.sync_assets = [](auto&&...) -> Result<Unit, std::string> { throw std::runtime_error("disk gone"); };
    auto events = run(std::move(s));
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(failed[0].text, "Не удалось запустить игру: внутренняя ошибка лаунчера");
    EXPECT_TRUE(test::events_of<LaunchEvent::Started>(events).empty());
}

// The counterpart of the warning test: the same agent error, but the new temporary directory has
// no jar from an earlier launch to fall back on, so the error becomes fatal.
TEST_F(Pipeline, AFailingAgentWithNoJarStopsTheLaunchBeforeTheGameStarts) {
    auto s = stages();
    s.ensure_authlib_injector = [](auto&&...) -> Result<fs::path, std::string> { return err(std::string("агент недоступен")); };
    auto events = run(std::move(s));
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(failed[0].text, "Не удалось подготовить authlib-injector: агент недоступен. Без него вход на сервер "
                              "невозможен, запуск остановлен.");
    EXPECT_TRUE(test::events_of<LaunchEvent::Started>(events).empty());
    // The replaced agent stage does not log itself, so "agent" is absent although it was called.
    // The absence of "spawn" is what shows that no game was started.
    EXPECT_EQ(calls(), (std::vector<std::string>{"manifest", "java", "assets", "client_files"}));
}

struct NameCase {
    const char* name;
    // slug and version replace those of params(), one of them bad in each case; failure is the
    // whole text expected.
    std::string slug, version, failure;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
class PipelineNames : public Pipeline, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PipelineNames, UnsafeFolderNamesFailBeforeAnyRequestOrFile) {
    auto p = params();
    p.server_slug = GetParam().slug;
    p.minecraft_version = GetParam().version;
    auto stream = runner::start_launch_pipeline(p, cancel_, stages());
    auto events = test::collect(stream);
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(failed[0].text, GetParam().failure);
    EXPECT_TRUE(backend_->requests().empty());
    EXPECT_TRUE(calls().empty());
    // Not even the clients folder may exist, so the names have to be refused before the launch
    // creates its first directory.
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// Separators and dot-dot are refused, here in the slug as well as in the version, and so is an
// empty slug. The text quotes the refused value as it was given, which leaves '' for the empty
// one.
INSTANTIATE_TEST_SUITE_P(
    Names, PipelineNames,
    ::testing::Values(
        NameCase{"slug_climbs_out", "../../evil", "1.20.1",
                 "Недопустимый идентификатор сервера '../../evil'. Пожалуйста, обратитесь к администрации."},
        NameCase{"slug_empty", "", "1.20.1", "Недопустимый идентификатор сервера ''. Пожалуйста, обратитесь к администрации."},
        NameCase{"version_with_separator", "tiny", "1.20/../../x",
                 "Недопустимая версия игры '1.20/../../x'. Пожалуйста, обратитесь к администрации."},
        NameCase{"version_dot_dot", "tiny", "..", "Недопустимая версия игры '..'. Пожалуйста, обратитесь к администрации."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pipeline, AnExitReportThatNeverComesIsAnExitWithTheClosedChannelLine) {
    auto s = stages();
    // No process is started; 4242 is just a number to find again in Started. The channel's
    // receiver moves into the result while its sender dies with this scope, so the pipeline waits
    // on a channel that is closed and empty.
    s.spawn = [](const runner::LaunchContext&, std::optional<runner::GameLineSender>) -> Result<runner::SpawnedGame, std::string> {
        auto [sender, receiver] = Channel<runner::ProcessExitInfo>::make(1);
        return runner::SpawnedGame{4242, std::move(receiver)};  // the sender goes without a report
    };
    auto events = run(std::move(s));
    auto exited = test::events_of<LaunchEvent::Exited>(events);
    ASSERT_EQ(exited.size(), 1u) << ::testing::PrintToString(events);
    // The lost report becomes an ordinary exit record with one explaining line, code -1 and no
    // success, so the application still learns that the launch is over.
    EXPECT_EQ(exited[0].info, (runner::ProcessExitInfo{{"Канал наблюдения за процессом был закрыт"}, -1, false}));
    EXPECT_EQ(test::events_of<LaunchEvent::Started>(events).at(0).pid, 4242u);
}

// ---- cancellation ----

struct CancelCase {
    const char* name;
    // Where the flag is raised; the two lists below hold what had already been reported and called
    // by then.
    CancelPoint point;
    std::vector<float> fractions;
    std::vector<std::string> calls;
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
class PipelineCancel : public Pipeline, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PipelineCancel, EndsSilentlyAtTheCancelPoint) {
    auto s = stages();
    // The hook is told each cancel point the launch passes and raises the flag at the chosen one
    // alone. The launch has to notice it right there, before its next status or call. The target
    // is copied into the lambda, so the hook does not depend on the parameter later.
    s.at_cancel_point = [this, target = GetParam().point](CancelPoint point) {
        if (point == target) cancel_->store(true);
    };
    auto events = run(std::move(s));
    EXPECT_TRUE(test::events_of<LaunchEvent::Failed>(events).empty()) << ::testing::PrintToString(events);
    EXPECT_TRUE(test::events_of<LaunchEvent::Started>(events).empty());
    EXPECT_EQ(test::status_fractions(events), GetParam().fractions);
    EXPECT_EQ(calls(), GetParam().calls);
}

// Everything up to the agent but no "spawn": the log of a launch that was fully prepared and then
// not started.
const std::vector<std::string> kSyncCalls = {"manifest", "java", "assets", "client_files", "agent"};

// BeforeFirstStage lies ahead of the 0.05 status, so nothing at all is reported. AfterSync lies
// ahead of the 0.95 status, so its list stops at 0.60. The last two points lie after that status
// and show the same events, still without a start.
INSTANTIATE_TEST_SUITE_P(
    Points, PipelineCancel,
    ::testing::Values(CancelCase{"before_first_stage", CancelPoint::BeforeFirstStage, {}, {}},
                      CancelCase{"after_sync", CancelPoint::AfterSync, {0.05f, 0.15f, 0.20f, 0.35f, 0.60f}, kSyncCalls},
                      CancelCase{"after_start_status", CancelPoint::AfterStartStatus, test::kAllFractions, kSyncCalls},
                      CancelCase{"before_process_start", CancelPoint::BeforeProcessStart, test::kAllFractions,
                                 kSyncCalls}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pipeline, AFlagSetBeforeTheFirstPollEndsTheStreamWithoutARequest) {
    // Raised before the pipeline exists, not from a hook inside it. The stream must then end
    // without a single event, and the back end must not be asked for the store's keys.
    cancel_->store(true);
    auto events = run(stages());
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
    EXPECT_TRUE(backend_->requests().empty());
}

struct StageCancelCase {
    const char* name;
    // Whether the Java stage returns an error once the flag is up; the cancel has to win, so that
    // error is not reported.
    bool stage_fails;
};
void PrintTo(const StageCancelCase& c, std::ostream* os) { *os << c.name; }
class PipelineCancelDuringStage : public Pipeline, public ::testing::WithParamInterface<StageCancelCase> {};

TEST_P(PipelineCancelDuringStage, TheStageRunsOnAndTheLaunchEndsSilently) {
    auto s = stages();
    auto java = s.ensure_java_runtime;
    s.ensure_java_runtime = [this, java, fails = GetParam().stage_fails](
                                const sync::StoreAccess& a, const fs::path& g, std::uint32_t major,
                                runner::ProgressSender progress) -> Result<fs::path, std::string> {
        cancel_->store(true);
        auto result = java(a, g, major, std::move(progress));
        if (fails) return err(std::string("Java сломалась"));
        return result;
    };
    auto events = run(std::move(s));
    EXPECT_TRUE(test::events_of<LaunchEvent::Failed>(events).empty()) << ::testing::PrintToString(events);
    EXPECT_TRUE(test::events_of<LaunchEvent::Started>(events).empty());
    auto progress = test::progress_messages(events);
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Java 17: проверка среды..."), progress.end())
        << "the stage's own events still arrive";
    if (GetParam().stage_fails) {
        // A failed stage leaves no runtime to go on with, so the launch ends here without reaching
        // the later stages.
        EXPECT_EQ(calls(), (std::vector<std::string>{"manifest", "java"}));
    } else {
        EXPECT_EQ(calls(), kSyncCalls) << "a running stage is not interrupted; the next cancel point ends the launch";
        // The same list as for a cancel at AfterSync: the remaining stages run, and the 0.95
        // status is never sent.
        EXPECT_EQ(test::status_fractions(events), (std::vector<float>{0.05f, 0.15f, 0.20f, 0.35f, 0.60f}));
    }
}

INSTANTIATE_TEST_SUITE_P(Java, PipelineCancelDuringStage,
                         ::testing::Values(StageCancelCase{"stage_succeeds", false}, StageCancelCase{"stage_fails", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pipeline, ACancelDuringTheStartEndsTheStartedGame) {
    // The long sleep keeps the game from ending by itself while the test waits, so its
    // disappearance is the work of the cancel.
    game_args_ = {"--qm-child", "--qm-sleep=600000"};
    auto s = stages();
    std::uint32_t pid = 0;
    s.spawn = [this, &pid](const runner::LaunchContext& context, std::optional<runner::GameLineSender> lines) {
        cancel_->store(true);  // the player cancels while the command line is assembled and the game starts
        auto game = runner::spawn_minecraft_process(context, std::move(lines));
        // Taken here because no Started event will carry the pid: the cancelled launch ends
        // without one. The variable is captured by reference and read after run() has returned.
        if (game) pid = game->pid;
        return game;
    };
    auto events = run(std::move(s));
    // A pid of 0 would mean that no game was started, and the last check would have no process to
    // watch.
    ASSERT_GT(pid, 0u);
    EXPECT_TRUE(test::events_of<LaunchEvent::Started>(events).empty()) << ::testing::PrintToString(events);
    EXPECT_TRUE(test::events_of<LaunchEvent::Failed>(events).empty());
    // Polled, since the process may take a moment to vanish after the stream has ended.
    EXPECT_TRUE(test::eventually([&] { return test::process_gone(pid); }));
}

TEST_F(Pipeline, ACancelAfterTheStartChangesNothing) {
    // The sleep keeps the game alive past Started, so the cancel meets a running process. Code 4
    // is the game's own, so seeing it later shows that the game ran to its end and was not killed.
    game_args_ = {"--qm-sleep=500", "--qm-exit=4"};
    auto stream = runner::start_launch_pipeline(params(), cancel_, stages());
    std::vector<LaunchEvent> events;
    // Read by hand instead of through collect, because the flag has to go up as soon as Started
    // arrives. The event is examined before it is moved into the list.
    while (auto e = stream.next_for(60s)) {
        if (e->is<LaunchEvent::Started>()) cancel_->store(true);
        events.push_back(std::move(*e));
    }
    auto exited = test::events_of<LaunchEvent::Exited>(events);
    ASSERT_EQ(exited.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(exited[0].info.exit_code, 4);
    EXPECT_FALSE(exited[0].info.success);
}

TEST(LaunchRecords, ACopiedEventSharesNothingWithItsOriginal) {
    LaunchEvent original{LaunchEvent::Exited{runner::make_exit_info({"a", "b"}, -3)}};
    LaunchEvent copy = original;
    // Changes an element and then the length of the copy's lines; an event that shared its lines
    // would show one or the other in the original.
    std::get<LaunchEvent::Exited>(copy.value).info.lines[0] = "changed";
    std::get<LaunchEvent::Exited>(copy.value).info.lines.push_back("more");
    EXPECT_EQ(original.as<LaunchEvent::Exited>().info.lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(original.as<LaunchEvent::Exited>().info.success) << "a negative code is a failure";
    // Success follows from the code alone: 0 counts as success even without any output, while -3
    // above does not.
    EXPECT_TRUE(runner::make_exit_info({}, 0).success);
}

}  // namespace
}  // namespace qm
