// The game start on Windows, with the Java stand-in as the runtime (no JVM runs under Wine): the command line
// as the game receives it (class path joined with ";", the natives of "windows" unpacked onto the library
// path), its working folder and PATH, both output pipes (a line in the ANSI code page among UTF-8 ones), the
// exit report, the stop, and the job object that ends the game with the launcher. Everything lies below a
// folder of a Cyrillic name, as in a Russian user's profile.
#ifdef _WIN32
#include "runner/process_start.hpp"

#include <gtest/gtest.h>


#include <algorithm>
#include <sstream>

#include "common/paths.hpp"
#include "runner/cmdline/fixture.hpp"  // write_jar
#include "java/standin/standin.hpp"
#include "run.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::drain;
using test::has;
using test::start;

struct StandinBuild {
    test::TempDir root;
    fs::path profile = root / paths::from_utf8("Жора");
    fs::path game_dir = profile / "clients" / "tiny";
    fs::path java = profile / "java" / "17" / "bin" / "java.exe";
    fs::path library = game_dir / "libraries" / "org" / "lwjgl" / "lwjgl" / "3.3.1" / "lwjgl-3.3.1.jar";

    StandinBuild() {
        test::make_java_standin(java, "");
        cmdline_test::write_jar(library, {{"org/lwjgl/Version.class", "class"}});
        cmdline_test::write_jar(library.parent_path() / "lwjgl-3.3.1-natives-windows.jar",
                                {{"windows/x64/org/lwjgl/lwjgl.dll", "LWJGL native\r\nrest"}, {"META-INF/MANIFEST.MF", "m"}});
        cmdline_test::write_jar(library.parent_path() / "lwjgl-3.3.1-natives-linux.jar", {{"liblwjgl.so", "not ours"}});
    }

    runner::LaunchContext context(std::vector<std::string> game_args) const {
        runner::LaunchContext c;
        c.java_path = java;
        c.game_dir = game_dir;
        c.assets_dir = profile / "assets" / "1.20.1";
        c.player_name = "Steve";
        c.player_uuid = "0123456789abcdef0123456789abcdef";
        c.memory_mb = 1024;
        c.manifest.minecraft_version = "1.20.1";
        c.manifest.main_class = "net.minecraft.client.main.Main";
        c.manifest.client_args = std::move(game_args);
        return c;
    }
};

TEST(WindowsGameStart, TheGameGetsItsCommandLineFolderEnvironmentAndNatives) {
    StandinBuild b;
    auto run = start(b, {"--standin-env=PATH", "--standin-cp1251", "--standin-stderr=Ошибка игры", "--standin-exit=3"});
    const auto lines = drain(run.lines);
    auto report = run.game.exit.recv_for(60s);
    ASSERT_TRUE(report);

    const std::string natives = paths::to_utf8(b.game_dir / "natives");
    const std::string java_dir = paths::to_utf8(b.java.parent_path());
    EXPECT_TRUE(has(lines, "cwd " + paths::to_utf8(b.game_dir))) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has(lines, "arg -Djava.library.path=" + natives + ";" + java_dir));
    EXPECT_TRUE(has(lines, "arg -Dorg.lwjgl.librarypath=" + natives));
    auto cp = std::find(lines.begin(), lines.end(), "arg -cp");
    ASSERT_NE(cp, lines.end());
    ASSERT_NE(cp + 1, lines.end());
    // Every jar of the libraries, natives included, joined with the Windows separator.
    const std::string classpath = cp[1].substr(4);
    std::vector<std::string> jars;
    for (std::size_t from = 0, at; from <= classpath.size(); from = at + 1) {
        at = std::min(classpath.find(';', from), classpath.size());
        jars.push_back(classpath.substr(from, at - from));
    }
    EXPECT_EQ(jars.size(), 3u) << classpath;
    EXPECT_TRUE(has(jars, paths::to_utf8(b.library))) << classpath;
    for (const auto& jar : jars) EXPECT_TRUE(fs::is_regular_file(paths::from_utf8(jar))) << jar;
    EXPECT_TRUE(has(lines, "arg net.minecraft.client.main.Main"));
    // Only the Windows natives are unpacked, flat, and the game finds them on its library path.
    EXPECT_TRUE(has(lines, "library lwjgl.dll: LWJGL native"));
    EXPECT_FALSE(fs::exists(b.game_dir / "natives" / "liblwjgl.so"));
    // The runtime's folder comes first on the game's PATH.
    auto path = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("env PATH=", 0) == 0; });
    ASSERT_NE(path, lines.end());
    EXPECT_EQ(path->rfind("env PATH=" + java_dir + ";", 0), 0u) << *path;
    // The Windows-1251 line is read in the ANSI code page; standard error is marked.
    EXPECT_TRUE(has(lines, "Привет, мир"));
    EXPECT_TRUE(has(lines, "[ERROR] Ошибка игры"));

    EXPECT_EQ(report->exit_code, 3);
    EXPECT_FALSE(report->success);
    EXPECT_TRUE(has(report->lines, "Привет, мир"));
    const std::string console = test::read_file(b.game_dir / "logs" / "console.log");
    EXPECT_NE(console.find("Привет, мир"), std::string::npos) << console;
    EXPECT_NE(console.find("library lwjgl.dll: LWJGL native"), std::string::npos);
}

TEST(WindowsGameStart, AGameThatEndsWellIsASuccess) {
    StandinBuild b;
    auto run = start(b, {});
    auto report = run.game.exit.recv_for(60s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exit_code, 0);
    EXPECT_TRUE(report->success);
}

TEST(WindowsGameStart, AStoppedGameEndsAndIsAFailure) {
    StandinBuild b;
    auto run = start(b, {"--standin-wait"});
    auto line = run.lines.recv_for(60s);
    while (line && *line != "waiting") line = run.lines.recv_for(60s);
    ASSERT_TRUE(line) << "the game did not start";
    EXPECT_TRUE(runner::stop_minecraft_process(run.game.pid));
    auto report = run.game.exit.recv_for(60s);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->success);
    EXPECT_TRUE(test::eventually([&] { return test::process_ended(run.game.pid); }));
}

TEST(WindowsGameStart, AMissingJavaFailsAndDropsTheLineSender) {
    StandinBuild b;
    auto context = b.context({});
    context.java_path = b.profile / "java" / "8" / "bin" / "java.exe";
    auto [sender, receiver] = Channel<std::string>::make(runner::kGameLineCapacity);
    auto game = runner::spawn_minecraft_process(context, std::move(sender));
    ASSERT_FALSE(game);
    EXPECT_FALSE(game.error().empty());
    EXPECT_FALSE(receiver.recv_for(5s));
    EXPECT_TRUE(receiver.finished());
}

// The game is in the launcher's job object with kill-on-close: when the launcher ends, however it ends, the
// system ends the game too.
TEST(KillOnClose, KillingTheLauncherEndsTheGame) {
    StandinBuild b;
    const auto helper = platform::executable_path().value().parent_path() / QM_KILL_ON_CLOSE_HELPER;
    test::Process launcher({{paths::to_utf8(helper), paths::to_utf8(b.java), paths::to_utf8(b.game_dir), "--standin-wait"}});
    ASSERT_TRUE(launcher.wait_for_output("GAME ", 60s)) << launcher.err();
    ASSERT_TRUE(test::eventually([&] { return launcher.out().find('\n') != std::string::npos; }));
    const unsigned long game = std::stoul(launcher.out().substr(launcher.out().find("GAME ") + 5));
    EXPECT_FALSE(test::process_ended(game));
    launcher.kill();
    EXPECT_TRUE(test::eventually([&] { return test::process_ended(game); }, 30s));
}

}  // namespace
}  // namespace qm
#endif
