// The launcher executable pointed at the local HTTPS back end: its first batch reaches the back end (the
// catalogue without a token, the dashboard news with limit 3 and offset 0), and a termination signal ends it
// with success and lets the next start take over.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "main/config.hpp"
#include "support/https_server.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Route;

const std::string kReady = "Listening for wake-ups of later starts";

std::string envelope(std::string_view data) { return R"({"code":200,"message":"ok","data":)" + std::string(data) + "}"; }

class Sandbox {
public:
    explicit Sandbox(const std::string& api) : api_(api) {
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        // The address is taken from the environment only when a settings file exists already.
        auto settings = config::LauncherConfig::defaults_in(data());
        EXPECT_TRUE(settings.save_to(data() / "config.toml"));
    }
    fs::path data() const { return dir_ / "appdata" / ".quillmarsh"; }

    std::unique_ptr<test::Process> start() const {
        return std::make_unique<test::Process>(test::Process::Options{
            .args = {QM_LAUNCHER_EXE},
            .env = {{"APPDATA", (dir_ / "appdata").string()},
                    {"USERPROFILE", std::nullopt},
                    {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                    {"QUILLMARSH_API_URL", api_},
                    {"QT_QPA_PLATFORM", "offscreen"},
                    {"DISPLAY", std::nullopt},
                    {"WAYLAND_DISPLAY", std::nullopt},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus").string()},
                    {"SPDLOG_LEVEL", std::nullopt}},
            .cwd = dir_.path()});
    }

private:
    std::string api_;
    test::TempDir dir_;
};

TEST(LauncherExecutable, AsksTheLocalBackEndForTheCatalogueAndTheNews) {
    test::HttpsServer server;
    server.set_routes({Route::answer("GET", "/api/catalog/servers", 200, envelope("[]")),
                       Route::answer("GET", "/api/news?limit=3&offset=0", 200, envelope(R"({"items":[],"total":0})"))});
    Sandbox box(server.url("/api"));
    auto launcher = box.start();
    ASSERT_TRUE(launcher->wait_for_output(kReady, 60s, false)) << launcher->out() << launcher->err();

    auto asked = [&](const std::string& target) -> std::optional<test::LoggedRequest> {
        for (const auto& r : server.requests())
            if (r.target == target) return r;
        return std::nullopt;
    };
    ASSERT_TRUE(test::eventually([&] { return asked("/api/catalog/servers") && asked("/api/news?limit=3&offset=0"); },
                                 60s))
        << "requests seen: " << server.requests().size() << "\n" << launcher->out();
    EXPECT_FALSE(asked("/api/catalog/servers")->header("Authorization")) << "no token before a sign-in";
    EXPECT_EQ(asked("/api/catalog/servers")->method, "GET");

    launcher->kill(SIGTERM);
    EXPECT_EQ(launcher->wait(60s), 0) << launcher->err();

    // The guard was released: the next start runs as the one instance.
    auto next = box.start();
    EXPECT_TRUE(next->wait_for_output(kReady, 60s, false)) << next->out() << next->err();
    next->kill(SIGTERM);
    EXPECT_EQ(next->wait(60s), 0);
}

}  // namespace
}  // namespace qm
