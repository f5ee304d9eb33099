// The launcher wired as the program's run wires it (the same factory, its own ports, effect runner and loop),
// offscreen, against the local HTTPS back end and the object-store peer holding a generated build, driven by
// the messages the screens send through the loop's sink: Play on the build, the real pipeline, the tiny game's
// start, output and end. Run by tests/session/with_keyring.sh: a fresh HOME (the data folder lies below it)
// and a Secret Service of its own.
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

#include "app/launcher_app.hpp"
#include "app/offscreen_app.hpp"
#include "main/config.hpp"
#include "main/data_dir.hpp"
#include "support/store_build.hpp"
#include "support/https_server.hpp"
#include "support/s3_peer.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

namespace msg = app::msg;
namespace fs = std::filesystem;

constexpr const char* kExitsCleanly = "tiny-ok";  // exits with 0
constexpr const char* kRunsLong = "tiny-long";    // runs until stopped

std::string manifest(const std::string& slug, const std::vector<std::string>& args) {
    nlohmann::json m = {{"serverSlug", slug},      {"minecraftVersion", test::kBuildVersion}, {"javaVersion", 17},
                        {"mainClass", "TinyGame"}, {"clientArgs", args}};
    return m.dump();
}

std::string storage_answer(const test::S3Peer& store) {
    const auto& o = store.options();
    nlohmann::json data = {{"s3Url", store.base_url()}, {"s3Region", o.region},   {"accessKey", o.access_key},
                           {"secretKey", o.secret_key}, {"downloadAuthRequired", true},
                           {"downloadAuthUsername", ""},  {"downloadAuthPassword", ""}};
    return nlohmann::json{{"code", 200}, {"message", "ok"}, {"data", data}}.dump();
}

app::ServerDisplay row(std::string slug, std::string name) {
    app::ServerDisplay r;
    r.slug = std::move(slug);
    r.name = std::move(name);
    r.minecraft_version = test::kBuildVersion;
    r.minimum_ram_gb = 1;
    return r;
}

bool has_toast(const app::Launcher& s, std::string_view text) {
    return std::any_of(s.toasts.begin(), s.toasts.end(), [&](const app::Toast& t) { return t.text == text; });
}

class LaunchEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::S3Peer::Options options;
        options.objects = test::generated_store();
        const std::string root = std::string("launcher/clients/") + test::kBuildVersion + "/";
        options.objects.push_back({root + kExitsCleanly + "/manifest.json",
                                   manifest(kExitsCleanly, {"--qm-lines=2", "--qm-exit=0"})});
        options.objects.push_back({root + kRunsLong + "/manifest.json",
                                   manifest(kRunsLong, {"--qm-lines=1", "--qm-sleep=600000"})});
        store_ = std::make_unique<test::S3Peer>(options);
        backend_ = std::make_unique<test::HttpsServer>();
    }
    static void TearDownTestSuite() {
        store_.reset();
        backend_.reset();
    }

    void SetUp() override {
        ASSERT_EQ(store_->failure(), "");
        backend_->set_routes({test::Route::answer("GET", "/api/catalog/storage-config", 200, storage_answer(*store_))});
        // The settings file first, then the process's environment, as a player's machine would have them.
        config::LauncherConfig settings = config::LauncherConfig::defaults();
        settings.game_directory = game_.path();
        settings.memory_mb = 2048;
        fs::create_directories(config::default_root_dir());
        auto saved = settings.save();
        ASSERT_TRUE(saved) << "kind " << static_cast<int>(saved.error().kind) << " " << saved.error().message;
        setenv(config::kApiUrlVariable, backend_->url("/api").c_str(), 1);
        test::ensure_offscreen_app();

        auto window = app::launcher_window();
        window.window.renderer = ui::WindowSettings::Renderer::Raster;  // no GL offscreen
        session_ = std::make_unique<app::Session>(app::launcher_application,
                                                  app::StartUp{{"quillmarsh-launcher"}, requests_}, window);
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog_.start(300000);
        run_until([&] { return state().window_id.has_value(); });
    }

    void TearDown() override {
        if (session_ && state().running_game) {
            send(msg::StopGame{});
            run_until([&] { return !state().stop_requested; });
        }
        session_.reset();
    }

    app::Launcher& state() { return static_cast<app::LauncherApp&>(session_->application()).state(); }
    void send(app::Message m) { session_->program().sink()(app::to_ui(std::move(m))); }

    // Runs the loop until `done` holds (checked between messages).
    template <class F>
    void run_until(F done) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done()) QCoreApplication::exit(0);
        });
        poll.start(10);
        ASSERT_EQ(session_->exec(), 0) << "timed out; status: " << state().launch_status;
    }

    // What the sign-in and the catalogue leave: the player and the rows of the build.
    void signed_in_with_the_catalogue() {
        auto& s = state();
        s.profile = api::Profile{"0123456789abcdef0123456789abcdef", "Steve"};
        s.access_token = "e2e-access-token";
        s.servers = {row(test::kBuildSlug, "Tiny Server"), row(kExitsCleanly, "Tiny OK"), row(kRunsLong, "Tiny Long")};
        s.current_tab = app::Tab::Dashboard;
    }

    static inline std::unique_ptr<test::S3Peer> store_;
    static inline std::unique_ptr<test::HttpsServer> backend_;
    test::TempDir game_;
    std::shared_ptr<app::OutsideRequests> requests_ = std::make_shared<app::OutsideRequests>();
    std::unique_ptr<app::Session> session_;
    QTimer watchdog_;
};

TEST_F(LaunchEndToEnd, PlayRunsTheBuildAndACrashOpensTheReport) {
    signed_in_with_the_catalogue();
    send(msg::PlayServer{0});
    run_until([&] { return state().running_game.has_value(); });
    EXPECT_EQ(state().running_game->server_name, "Tiny Server");
    EXPECT_FALSE(state().launching);
    ASSERT_FALSE(state().recent_servers.slugs.empty());
    EXPECT_EQ(state().recent_servers.slugs.front(), test::kBuildSlug);
    const std::uint32_t pid = state().running_game->pid;

    run_until([&] { return state().crash_report.has_value(); });
    const auto& s = state();
    EXPECT_FALSE(s.running_game);
    EXPECT_EQ(s.crash_report->server_name, "Tiny Server");
    EXPECT_EQ(s.crash_report->exit_code, 3);
    const auto& lines = s.crash_report->lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "READY " + std::to_string(pid)), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[ERROR] warning from the game"), lines.end());
    EXPECT_NE(s.crash_log.text().find("warning from the game"), std::string::npos);
    EXPECT_TRUE(has_toast(s, "Процесс игры аварийно завершился"));
    // The game's output went into the debug log as it came.
    EXPECT_NE(std::find(s.debug_log.begin(), s.debug_log.end(), "ARG --username=Steve"), s.debug_log.end());
    EXPECT_NE(std::find(s.debug_log.begin(), s.debug_log.end(), "READY " + std::to_string(pid)), s.debug_log.end());
}

TEST_F(LaunchEndToEnd, AGameThatEndsWellAndAGameThatIsStopped) {
    signed_in_with_the_catalogue();
    send(msg::PlayServer{1});
    run_until([&] { return has_toast(state(), "Игра успешно завершена"); });
    EXPECT_FALSE(state().crash_report);
    EXPECT_FALSE(state().launch_attempt_open);

    send(msg::PlayServer{2});
    run_until([&] { return state().running_game.has_value(); });
    send(msg::StopGame{});
    run_until([&] { return has_toast(state(), "Процесс игры успешно остановлен"); });
    EXPECT_FALSE(state().running_game);
    EXPECT_FALSE(state().crash_report);
}

TEST_F(LaunchEndToEnd, ARefusedStorageSettingsRequestIsOneFailure) {
    backend_->set_routes({test::Route::answer("GET", "/api/catalog/storage-config", 200,
                                              R"({"code":403,"message":"Доступ к хранилищу запрещён","data":null})")});
    signed_in_with_the_catalogue();
    send(msg::Play{});
    run_until([&] { return !state().launching && !state().launch_attempt_open; });
    std::size_t failures = 0;
    for (const auto& t : state().toasts)
        if (t.text.starts_with("Сбой запуска: ")) {
            ++failures;
            EXPECT_EQ(t.text, "Сбой запуска: Ошибка получения настроек загрузки файлов: Доступ к хранилищу запрещён");
        }
    EXPECT_EQ(failures, 1u);
    EXPECT_FALSE(state().running_game);
}

}  // namespace
}  // namespace qm
