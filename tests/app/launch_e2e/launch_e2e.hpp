// The launcher wired as the program's run wires it (the same factory, its own ports, effect runner and loop),
// against the local HTTPS back end and the object-store peer holding a generated build, driven by the messages
// the screens send through the loop's sink: the sign-in form, the catalogue the back end serves, Play on a row,
// the real pipeline, the tiny game's start, output and end. Run by tests/support/with_keyring.sh: a fresh HOME
// (the data folder lies below it) and a Secret Service of its own. The toolkit application is the executable's
// own: offscreen, or on a display of the test with a notification area.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment_start.hpp"
#include "app/backend_jobs.hpp"
#include "app/runtime/launcher_app.hpp"
#include "app/session_loop.hpp"
#include "main/config.hpp"
#include "main/data_dir.hpp"
#include "main/session.hpp"
#include "support/store_build.hpp"
#include "support/https_server.hpp"
#include "support/s3_peer.hpp"
#include "support/support.hpp"

namespace qm::launch_e2e {

namespace msg = app::msg;
namespace fs = std::filesystem;

inline constexpr const char* kExitsCleanly = "tiny-ok";  // exits with 0
inline constexpr const char* kRunsLong = "tiny-long";    // runs until stopped

inline std::string manifest(const std::string& slug, const std::vector<std::string>& args) {
    nlohmann::json m = {{"serverSlug", slug},      {"minecraftVersion", test::kBuildVersion}, {"javaVersion", 17},
                        {"mainClass", "TinyGame"}, {"clientArgs", args}};
    return m.dump();
}

inline std::string storage_answer(const test::S3Peer& store) {
    const auto& o = store.options();
    nlohmann::json data = {{"s3Url", store.base_url()}, {"s3Region", o.region},   {"accessKey", o.access_key},
                           {"secretKey", o.secret_key}, {"downloadAuthRequired", true},
                           {"downloadAuthUsername", ""},  {"downloadAuthPassword", ""}};
    return nlohmann::json{{"code", 200}, {"message", "ok"}, {"data", data}}.dump();
}

inline std::string auth_answer(std::string_view access, std::string_view refresh) {
    nlohmann::json data = {{"accessToken", access},        {"refreshToken", refresh},
                           {"clientToken", "e2e-client"},  {"accessTokenExpiresAt", "t1"},
                           {"refreshTokenExpiresAt", "t2"}, {"profile", {{"id", "0123456789abcdef0123456789abcdef"},
                                                                         {"name", "Steve"}}}};
    return test::envelope(data.dump());
}

// The catalogue: the generated build and two more builds of the same game that end differently.
inline std::string catalogue_answer() {
    nlohmann::json rows = nlohmann::json::array();
    int id = 1;
    for (auto [slug, name] : {std::pair{test::kBuildSlug, "Tiny Server"}, std::pair{kExitsCleanly, "Tiny OK"},
                              std::pair{kRunsLong, "Tiny Long"}})
        rows.push_back({{"id", id++},
                        {"slug", slug},
                        {"name", name},
                        {"summary", "s"},
                        {"minecraftVersion", test::kBuildVersion},
                        {"status", "ONLINE"},
                        {"serverMode", "выживание"},
                        {"difficulty", "Easy"},
                        {"minimumRamGb", 1}});
    return test::envelope(rows.dump());
}

inline bool has_toast(const app::Launcher& s, std::string_view text) {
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

    // The toolkit application of the executable, made once.
    virtual void ensure_app() = 0;

    void SetUp() override {
        ASSERT_NE(std::getenv("QM_PRIVATE_KEYRING"), nullptr) << "run through tests/support/with_keyring.sh";
        ASSERT_EQ(store_->failure(), "");
        // No session of an earlier test is restored: every test signs in through the form.
        ASSERT_TRUE(test::environment_session_store().clear().ok());
        serve(storage_answer(*store_));
        // The settings file first, then the process's environment, as a player's machine would have them.
        config::LauncherConfig settings = config::LauncherConfig::defaults();
        settings.game_directory = game_.path();
        settings.memory_mb = 2048;
        fs::create_directories(config::default_root_dir());
        auto saved = settings.save();
        ASSERT_TRUE(saved) << "kind " << static_cast<int>(saved.error().kind) << " " << saved.error().message;
        setenv(config::kApiUrlVariable, backend_->url("/api").c_str(), 1);
        ensure_app();
    }

    void TearDown() override {
        if (session_ && state().running_game) {
            send(msg::StopGame{});
            run_until([&] { return !state().stop_requested; });
        }
        session_.reset();
        (void)test::environment_session_store().clear();
    }

    // The back end: sign-in, refresh, catalogue, news and the storage settings with this answer.
    void serve(std::string storage) {
        backend_->set_routes({test::Route::answer("POST", "/api/launcher/auth/login", 200, auth_answer("at-1", "rt-1")),
                              test::Route::answer("POST", "/api/launcher/auth/refresh", 200, auth_answer("at-2", "rt-2")),
                              test::Route::answer("GET", "/api/catalog/servers", 200, catalogue_answer()),
                              test::Route{.method = "GET", .path = "/api/news", .prefix = true,
                                          .body = test::envelope(R"({"items":[],"total":0})")},
                              test::Route::answer("GET", "/api/catalog/storage-config", 200, std::move(storage))});
    }

    // A start of the launcher with these arguments (its own path first), run until its window is open.
    void start(std::vector<std::string> args = {"quillmarsh-launcher"}) {
        auto window = app::launcher_window();
        window.window.renderer = ui::WindowSettings::Renderer::Raster;  // no GL offscreen
        session_ = std::make_unique<app::Session>(app::launcher_application, test::environment_start(std::move(args), requests_),
                                                  window);
        run_until([&] { return state().window_id.has_value(); });
    }

    app::Launcher& state() { return static_cast<app::LauncherApp&>(session_->application()).state(); }
    void send(app::Message m) { session_->program().sink()(app::to_ui(std::move(m))); }

    // Runs the loop until `done` holds (checked between messages), for at most `limit`.
    template <class F>
    void run_until(F done, std::chrono::milliseconds limit = std::chrono::minutes(5)) {
        ASSERT_TRUE(test::run_session_until(*session_, done, limit)) << "timed out; status: " << state().launch_status;
    }

    std::size_t requests_to(std::string_view path, bool authorised) {
        std::size_t n = 0;
        for (const auto& r : backend_->requests())
            n += r.path == path && r.header("Authorization").has_value() == authorised;
        return n;
    }

    // The form filled and submitted as the sign-in screen sends it, then the catalogue the signed-in player
    // gets: what every launch needs first.
    void signed_in_with_the_catalogue() {
        send(msg::LoginUsernameChanged{" Steve "});
        send(msg::LoginPasswordChanged{"correct horse"});
        send(msg::SubmitLogin{});
        run_until([&] {
            return state().profile && state().servers.size() == 3 &&
                   requests_to("/api/catalog/servers", true) > 0;
        });
        ASSERT_EQ(state().current_tab, app::Tab::Dashboard);
        ASSERT_EQ(state().profile->name, "Steve");
        ASSERT_EQ(state().access_token, "at-1");
    }

    // The catalogue row of that build.
    std::size_t row(std::string_view slug) {
        const auto& rows = state().servers;
        auto found = std::find_if(rows.begin(), rows.end(), [&](const app::ServerDisplay& r) { return r.slug == slug; });
        EXPECT_NE(found, rows.end()) << slug;
        return static_cast<std::size_t>(found - rows.begin());
    }

    static inline std::unique_ptr<test::S3Peer> store_;
    static inline std::unique_ptr<test::HttpsServer> backend_;
    test::TempDir game_;
    std::shared_ptr<app::OutsideRequests> requests_ = std::make_shared<app::OutsideRequests>();
    std::unique_ptr<app::Session> session_;
};

}  // namespace qm::launch_e2e
