// A whole launch offscreen, as scripts/run starts the launcher: signed in through the form, Play on a row of
// the catalogue, the real pipeline, the tiny game's start, output and end (the fixture in launch_e2e.hpp).
#include "launch_e2e.hpp"

#include "app/offscreen_app.hpp"

namespace qm::launch_e2e {
namespace {

class LaunchOffscreen : public LaunchEndToEnd {
protected:
    void ensure_app() override { test::ensure_offscreen_app(); }
};

TEST_F(LaunchOffscreen, PlayRunsTheBuildAndACrashOpensTheReport) {
    start();
    signed_in_with_the_catalogue();
    send(msg::PlayServer{row(test::kBuildSlug)});
    run_until([&] { return state().running_game.has_value(); });
    EXPECT_EQ(state().running_game->server_name, "Tiny Server");
    EXPECT_FALSE(state().launching);
    ASSERT_FALSE(state().recent_servers.slugs.empty());
    EXPECT_EQ(state().recent_servers.slugs.front(), test::kBuildSlug);
    // The launch refreshed the session held from the sign-in first and played with the new tokens.
    EXPECT_EQ(state().access_token, "at-2");
    EXPECT_EQ(requests_to("/api/launcher/auth/refresh", false), 1u);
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
    EXPECT_NE(std::find(s.debug_log.lines.begin(), s.debug_log.lines.end(), "ARG --username=Steve"), s.debug_log.lines.end());
    EXPECT_NE(std::find(s.debug_log.lines.begin(), s.debug_log.lines.end(), "READY " + std::to_string(pid)), s.debug_log.lines.end());
}

TEST_F(LaunchOffscreen, AGameThatEndsWellAndAGameThatIsStopped) {
    start();
    signed_in_with_the_catalogue();
    send(msg::PlayServer{row(kExitsCleanly)});
    run_until([&] { return has_toast(state(), "Игра успешно завершена"); });
    EXPECT_FALSE(state().crash_report);
    EXPECT_FALSE(state().launch_attempt_open);

    send(msg::PlayServer{row(kRunsLong)});
    run_until([&] { return state().running_game.has_value(); });
    send(msg::StopGame{});
    run_until([&] { return has_toast(state(), "Процесс игры успешно остановлен"); });
    EXPECT_FALSE(state().running_game);
    EXPECT_FALSE(state().crash_report);
}

TEST_F(LaunchOffscreen, ARefusedStorageSettingsRequestIsOneFailure) {
    serve(R"({"code":403,"message":"Доступ к хранилищу запрещён","data":null})");
    start();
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

// A start that names a build waits, signed out, with the catalogue shown, and launches that build once the
// player has signed in: no Play is pressed.
TEST_F(LaunchOffscreen, ALaunchNamedAtTheStartRunsOnceSignedIn) {
    start({"quillmarsh-launcher", std::string("--launch=") + kExitsCleanly});
    run_until([&] { return state().servers.size() == 3; });
    EXPECT_FALSE(state().launching);
    EXPECT_FALSE(state().launch_attempt_open);
    EXPECT_EQ(state().pending_launch, kExitsCleanly);

    signed_in_with_the_catalogue();
    run_until([&] { return has_toast(state(), "Игра успешно завершена"); });
    EXPECT_FALSE(state().pending_launch);
    EXPECT_EQ(state().servers.at(state().selected_server).slug, kExitsCleanly);
    ASSERT_FALSE(state().recent_servers.slugs.empty());
    EXPECT_EQ(state().recent_servers.slugs.front(), kExitsCleanly);
    EXPECT_FALSE(state().crash_report);
}

}  // namespace
}  // namespace qm::launch_e2e
