// The keyring off the GUI thread: the launcher on the real program loop (offscreen) and the real effect
// runner, signing in against the local HTTPS back end, with the product's session store over a keyring that
// takes 5 s to answer a write (as one that shows the user a password prompt does). While the write is pending
// the window goes on drawing frames, and the sign-in completes (the catalogue is asked for with the player's
// token) before the keyring answers. A write that the user cancels only means the session is not remembered.
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/backend_jobs.hpp"
#include "app/harness.hpp"
#include "app/offscreen_app.hpp"
#include "app/runtime/jobs/local_work.hpp"
#include "app/runtime/launcher_app.hpp"
#include "support/fake_ports.hpp"
#include "support/https_server.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::Route;
namespace msg = app::msg;
namespace fx = app::fx;

// A keyring in memory whose writes answer after `delay` (reads and deletes at once), or fail as a write the
// user cancelled. It says when a write began and when it answered.
class SlowKeyring final : public session::Keyring {
public:
    explicit SlowKeyring(std::chrono::milliseconds delay, bool cancel = false) : delay_(delay), cancel_(cancel) {}

    std::atomic<bool> write_started{false};
    std::atomic<bool> write_answered{false};

    Result<Unit, platform::CredentialError> open(std::string_view) override { return ok(); }
    Result<Unit, platform::CredentialError> set(std::string_view user, std::string_view secret) override {
        write_started = true;
        {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, delay_, [&] { return released; });
        }
        write_answered = true;
        if (cancel_) return err(platform::CredentialError{platform::CredentialError::Kind::Failed, "prompt dismissed"});
        std::lock_guard lock(memory_mutex_);
        return memory_.set(user, secret);
    }
    // The test reads the store on its own thread while the job writes it on the pool.
    Result<std::string, platform::CredentialError> get(std::string_view user) override {
        std::lock_guard lock(memory_mutex_);
        return memory_.get(user);
    }
    Result<Unit, platform::CredentialError> remove(std::string_view user) override {
        std::lock_guard lock(memory_mutex_);
        return memory_.remove(user);
    }

    // Ends a pending write at once (the test's end does not wait out the delay).
    void release() {
        {
            std::lock_guard lock(mutex_);
            released = true;
        }
        released_.notify_all();
    }

private:
    std::chrono::milliseconds delay_;
    bool cancel_;
    std::mutex memory_mutex_;
    test::MemoryKeyring memory_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool released = false;
};

std::string auth_answer() {
    return test::envelope(R"({"accessToken":"at-1","refreshToken":"rt-1","clientToken":"ct-1",)"
                          R"("accessTokenExpiresAt":"t1","refreshTokenExpiresAt":"t2",)"
                          R"("profile":{"id":"uuid-steve","name":"Steve"}})");
}

TEST(KeyringOffGuiThread, TheWindowDrawsAndTheSignInCompletesWhileTheKeyringWriteIsPending) {
    test::ensure_offscreen_app();
    test::HttpsServer server;
    server.set_routes({Route::answer("POST", "/api/launcher/auth/login", 200, auth_answer()),
                       Route::answer("GET", "/api/catalog/servers", 200, test::envelope("[]"))});

    test::TempDir data;
    SlowKeyring keyring(5000ms);
    app::ports::SessionStore sessions(session::SessionStore({data / "session.json", std::nullopt}, keyring));
    app::fake::Ports fakes;
    auto settings = app::fake::Settings::defaults_for_tests();
    settings.api_base_url = server.url("/api");
    settings.last_version = "0.1.0";
    fakes.settings.load_result = settings;
    app::ports::Ports ports = fakes.ports();
    app::ports::Ports with_store{ports.clock,  ports.settings, sessions,     ports.server_settings,
                                 ports.tray,   ports.shell,    ports.game,   ports.system,
                                 ports.recent_servers, ports.pictures, ports.presenter};

    auto window = app::launcher_window();
    window.window.renderer = ui::WindowSettings::Renderer::Raster;
    app::Session session([&](const app::StartUp&) { return app::wire(std::make_unique<app::LauncherApp>(with_store)); },
                         app::StartUp{{"quillmarsh-launcher"}}, window);
    auto& state = static_cast<app::LauncherApp&>(session.application()).state();
    auto send = [&](app::Message m) { session.program().sink()(app::to_ui(std::move(m))); };

    // Something to draw all the time: the player types, as a player waiting for the window would.
    QTimer typing;
    int typed = 0;
    QObject::connect(&typing, &QTimer::timeout, [&] { send(msg::ModSearchChanged{std::string(1 + typed++ % 3, 'a')}); });
    typing.start(20);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(30000);
    auto run_until = [&](auto done) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done()) QCoreApplication::exit(0);
        });
        poll.start(5);
        return session.exec() == 0;
    };

    send(msg::LoginUsernameChanged{"Steve"});
    send(msg::LoginPasswordChanged{"pw"});
    send(msg::SubmitLogin{});
    ASSERT_TRUE(run_until([&] { return keyring.write_started.load(); })) << "the session was never written";
    const std::uint64_t frames_at_write = session.program().frames();

    auto catalogue_with_token = [&] {
        for (const auto& r : server.requests())
            if (r.path == "/api/catalog/servers" && r.header("Authorization") == "Bearer at-1") return true;
        return false;
    };
    ASSERT_TRUE(run_until([&] {
        return (catalogue_with_token() && state.profile && session.program().frames() >= frames_at_write + 10) ||
               keyring.write_answered;
    }));
    EXPECT_FALSE(keyring.write_answered) << "the keyring answered before the sign-in completed";
    EXPECT_TRUE(catalogue_with_token());
    ASSERT_TRUE(state.profile.has_value());
    EXPECT_EQ(state.current_tab, app::Tab::Dashboard);
    EXPECT_GE(session.program().frames(), frames_at_write + 10) << "the window stopped drawing while the keyring was busy";

    // Once the keyring answers, the session is remembered (the store says so once the job has written it all).
    keyring.release();
    auto remembered = [&] {
        auto stored = sessions.load();
        return stored && stored->has_value();
    };
    ASSERT_TRUE(run_until(remembered)) << "the session was never remembered";
    auto stored = sessions.load();
    ASSERT_TRUE(stored && stored->has_value());
    EXPECT_EQ((*stored)->refresh_token, "rt-1");
    typing.stop();
}

// A write the user cancels: the player stays signed in, with no error toast; the log says why the session is
// not remembered, and nothing is.
TEST(KeyringOffGuiThread, ACancelledWriteOnlyMeansTheSessionIsNotRemembered) {
    test::Harness h;
    SlowKeyring cancelling(0ms, /*cancel=*/true);
    app::ports::SessionStore sessions(session::SessionStore({h.data / "session.json", std::nullopt}, cancelling));
    app::fake::Ports fakes;
    app::ports::Ports ports = fakes.ports();
    auto local = std::make_shared<app::jobs::LocalWork>(
        app::ports::Ports{ports.clock, ports.settings, sessions, ports.server_settings, ports.tray, ports.shell,
                          ports.game, ports.system, ports.recent_servers, ports.pictures, ports.presenter});

    h.app().login_username = "Steve";
    h.app().login_password = "pw";
    const fx::SignIn sign_in = h.only<fx::SignIn>(h.send(msg::SubmitLogin{}));
    api::AuthResponse answer{"at-1", "rt-1", "ct-1", "t1", "t2", api::Profile{"uuid-steve", "Steve", std::nullopt, std::nullopt, std::nullopt}};
    const fx::SaveSession save = h.only<fx::SaveSession>(h.answer(sign_in, answer));

    const app::Message saved = test::run_job(app::jobs::run(save, local));
    ASSERT_TRUE(std::holds_alternative<msg::SessionSaved>(saved));
    EXPECT_FALSE(std::get<msg::SessionSaved>(saved).result.ok());

    test::LogCapture log;
    const std::size_t toasts = h.app().toasts.size();
    EXPECT_TRUE(h.send(saved).is_none());
    EXPECT_TRUE(h.app().profile.has_value());
    EXPECT_EQ(h.app().current_tab, app::Tab::Dashboard);
    EXPECT_EQ(h.app().toasts.size(), toasts);
    EXPECT_NE(log.text().find("Не удалось сохранить сессию"), std::string::npos) << log.text();
    auto stored = sessions.load();
    EXPECT_TRUE(!stored || !stored->has_value());
}

}  // namespace
}  // namespace qm
