// Sign-in and session headless: the launcher's own ports, effect runner and program loop on the offscreen
// platform, the local HTTPS back end, and a real Secret Service (this program runs under with_keyring.sh, which
// gives it a private one and a fresh HOME, so the data folder lies below that HOME). The test types into the
// form and submits as the screens would, by messages, and checks what reached the back end and the keyring.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "app/environment_start.hpp"
#include "app/backend_jobs.hpp"
#include "app/runtime/launcher_app.hpp"
#include "app/offscreen_app.hpp"
#include "main/config.hpp"
#include "main/data_dir.hpp"
#include "main/session.hpp"
#include "support/https_server.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace msg = app::msg;
using app::Tab;
using test::HttpsServer;
using test::Route;
using test::envelope;


std::string auth_answer(std::string_view access, std::string_view refresh, std::string_view client) {
    return envelope(R"({"accessToken":")" + std::string(access) + R"(","refreshToken":")" + std::string(refresh) +
                    R"(","clientToken":")" + std::string(client) +
                    R"(","accessTokenExpiresAt":"t1","refreshTokenExpiresAt":"t2",)"
                    R"("profile":{"id":"uuid-steve","name":"Steve","headUrl":"/skins/Steve.png"}})");
}

// What secret-tool finds under the session's entry; nothing when it finds none.
std::optional<std::string> keyring_lookup(std::string_view user) {
    auto r = test::run({"secret-tool", "lookup", "service", std::string(session::kCredentialService), "account",
                        std::string(user)});
    if (r.code != 0) return std::nullopt;
    return r.out;
}

template <class F>
bool pump_until(F&& done, std::chrono::milliseconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

ui::ProgramSettings small_window() {
    auto settings = app::launcher_window();
    settings.window.renderer = ui::WindowSettings::Renderer::Raster;
    return settings;
}

// One start of the launcher as the process entry makes it, on the product's ports.
struct Launch {
    app::Session session{app::launcher_application, test::environment_start(), small_window()};
    const app::Launcher& state() { return static_cast<app::LauncherApp&>(session.application()).state(); }
    void send(app::Message m) { session.program().sink()(app::to_ui(std::move(m))); }
};

class SignInScenario : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensure_offscreen_app(); }

    void SetUp() override {
        ASSERT_NE(std::getenv("QM_PRIVATE_KEYRING"), nullptr) << "run through tests/support/with_keyring.sh";
        ASSERT_TRUE(test::environment_session_store().clear().ok());
        {
            std::ofstream(pictures.path() / "head.png", std::ios::binary) << test::png_picture();
        }
        Route head{.method = "GET", .path = "/api/skins/Steve.png", .headers = {{"ETag", "\"v2\""}}};
        head.body_file = pictures.path() / "head.png";
        routes = {Route::answer("POST", "/api/launcher/auth/login", 200, auth_answer("at-1", "rt-1", "ct-1")),
                  Route::answer("POST", "/api/launcher/auth/refresh", 200, auth_answer("at-2", "rt-2", "ct-1")),
                  Route::answer("GET", "/api/catalog/servers", 200, envelope("[]")),
                  Route::answer("GET", "/api/news?limit=3&offset=0", 200, envelope(R"({"items":[],"total":0})")),
                  head};
        server.set_routes(routes);
        write_settings(server.url("/api"), "settings-token-0");
    }
    void TearDown() override { (void)test::environment_session_store().clear(); }

    void write_settings(std::string api, std::string client_token) {
        auto settings = config::LauncherConfig::defaults_in(config::default_root_dir());
        settings.api_base_url = std::move(api);
        settings.client_token = std::move(client_token);
        settings.last_version = "0.1.0";
        ASSERT_TRUE(settings.save_to(config::default_root_dir() / "config.toml"));
    }
    std::vector<test::LoggedRequest> requests_to(std::string_view target) {
        std::vector<test::LoggedRequest> found;
        for (auto& r : server.requests())
            if (r.target == target) found.push_back(r);
        return found;
    }
    // Signs in through the form and waits until the head check has answered.
    void sign_in_by_hand(Launch& run) {
        run.send(msg::LoginUsernameChanged{"  Steve "});
        run.send(msg::LoginPasswordChanged{"correct horse"});
        run.send(msg::SubmitLogin{});
        ASSERT_TRUE(pump_until([&] { return run.state().current_tab == Tab::Dashboard && run.state().avatar; }))
            << "status: " << run.state().status_message;
    }

    test::TempDir pictures;
    HttpsServer server;
    std::vector<Route> routes;
};

TEST_F(SignInScenario, TheFormSignsInStoresTheSessionAndALaterStartRestoresIt) {
    {
        Launch run;
        sign_in_by_hand(run);
        const auto login = requests_to("/api/launcher/auth/login");
        ASSERT_EQ(login.size(), 1u);
        EXPECT_EQ(login[0].body, R"({"username":"Steve","password":"correct horse","clientToken":"settings-token-0"})");
        EXPECT_FALSE(login[0].header("Authorization"));

        // The catalogue once at start without a token, then again with the new one.
        ASSERT_TRUE(pump_until([&] { return requests_to("/api/catalog/servers").size() == 2; }));
        const auto catalogue = requests_to("/api/catalog/servers");
        EXPECT_FALSE(catalogue[0].header("Authorization"));
        EXPECT_EQ(catalogue[1].header("Authorization"), "Bearer at-1");

        const auto head = requests_to("/api/skins/Steve.png");
        ASSERT_EQ(head.size(), 1u);
        EXPECT_FALSE(head[0].header("If-None-Match")) << "nothing was cached yet";
        EXPECT_FALSE(head[0].header("Authorization"));

        EXPECT_EQ(run.state().profile->name, "Steve");
        EXPECT_EQ(run.state().login_password, "");
        EXPECT_EQ(keyring_lookup("refresh-token"), "rt-1");
        EXPECT_EQ(keyring_lookup("access-token"), "at-1");
        EXPECT_EQ(config::LauncherConfig::load()->client_token, "ct-1") << "the new client token is in the settings";
    }

    // The settings' client token changes meanwhile (another installation's settings, say): the restore must
    // send the one stored with the session.
    write_settings(server.url("/api"), "settings-token-9");
    server.clear_requests();
    {
        Launch run;
        EXPECT_TRUE(run.state().restoring_session);
        EXPECT_TRUE(run.state().avatar) << "the cached head shows at once";
        ASSERT_TRUE(pump_until([&] { return run.state().profile.has_value(); }));
        EXPECT_EQ(run.state().current_tab, Tab::Dashboard);
        EXPECT_FALSE(run.state().restoring_session);
        const auto refresh = requests_to("/api/launcher/auth/refresh");
        ASSERT_EQ(refresh.size(), 1u);
        EXPECT_EQ(refresh[0].body, R"({"refreshToken":"rt-1","clientToken":"ct-1"})");
        EXPECT_FALSE(refresh[0].header("Authorization"));
        // The head is asked for again, with the tag the cache kept.
        ASSERT_TRUE(pump_until([&] { return requests_to("/api/skins/Steve.png").size() == 1; }));
        EXPECT_EQ(requests_to("/api/skins/Steve.png")[0].header("If-None-Match"), "\"v2\"");
        ASSERT_TRUE(pump_until([&] { return keyring_lookup("refresh-token") == "rt-2"; }))
            << "the restore's new tokens replace the stored ones";
    }
}

TEST_F(SignInScenario, ARejectedRestoreLeavesTheStoreEmpty) {
    {
        Launch run;
        sign_in_by_hand(run);
    }
    ASSERT_EQ(keyring_lookup("refresh-token"), "rt-1");
    routes[1] = Route::answer("POST", "/api/launcher/auth/refresh", 401, R"({"code":401,"message":" Сессия истекла "})");
    server.set_routes(routes);
    Launch run;
    ASSERT_TRUE(run.state().restoring_session);
    ASSERT_TRUE(pump_until([&] { return !run.state().restoring_session; }));
    EXPECT_FALSE(run.state().profile);
    EXPECT_EQ(run.state().current_tab, Tab::Auth);
    ASSERT_FALSE(run.state().toasts.empty());
    EXPECT_EQ(run.state().toasts.back().text, "Сессия истекла");
    EXPECT_FALSE(keyring_lookup("refresh-token"));
    EXPECT_FALSE(keyring_lookup("access-token"));
    auto stored = test::environment_session_store().load();
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->has_value());
}

TEST_F(SignInScenario, TheBackEndDownAtStartGivesOfflineAndKeepsTheSession) {
    {
        Launch run;
        sign_in_by_hand(run);
    }
    // A loopback port where nothing listens.
    write_settings("https://127.0.0.1:1/api", "ct-1");
    Launch run;
    ASSERT_TRUE(pump_until([&] { return !run.state().restoring_session; }));
    EXPECT_TRUE(run.state().offline);
    EXPECT_EQ(run.state().status_message, "Ошибка соединения с сервером");
    EXPECT_EQ(keyring_lookup("refresh-token"), "rt-1") << "an unreachable back end is no rejection";
}

}  // namespace
}  // namespace qm
