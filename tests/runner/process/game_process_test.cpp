// The game as a child process: exit statuses, start failures, what the game inherits, and that the game and
// whatever it started end with it, when it is stopped, and when the launcher is killed.
// A real JVM and POSIX programs: Linux only (the Windows start is in windows_start_test.cpp).
#ifndef _WIN32
#include "platform/game_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "fixture.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// The unused second pipe fills the place of standard error. A failed read gives an empty string,
// so it shows up in the callers as missing text.
std::string read_all(platform::OutputPipe& pipe) {
    platform::OutputPipe none;
    auto both = platform::read_to_end(pipe, none);
    return both ? both->first : std::string();
}

// The game's arguments go after the class name, because java takes what stands before it as its
// own options.
platform::GameProcessOptions tiny_game(std::vector<std::string> game_args, const test::fs::path& cwd) {
    platform::GameProcessOptions o;
    o.program = test::system_java();
    o.args = {"-cp", test::tiny_game_jar().string(), "TinyGame"};
    o.args.insert(o.args.end(), game_args.begin(), game_args.end());
    o.cwd = cwd;
    return o;
}

// The number after "<word> " in the output.
long number_after(const std::string& out, const std::string& word) {
    // The first match counts, wherever it stands in a line. In "CHILD 77\n" the word is 5
    // characters long, so the number is read from position 6 and stol stops at the line feed. A
    // word that is followed by no number makes stol throw.
    auto at = out.find(word + " ");
    // No process id is negative, so -1 fails both the comparison with a real id and the checks for
    // more than 0.
    if (at == std::string::npos) return -1;
    return std::stol(out.substr(at + word.size() + 1));
}

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int code;
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class GameExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(GameExit, ReportsTheStatusAndEchoesTheArguments) {
    TempDir cwd;
    auto options = tiny_game(GetParam().args, cwd.path());
    // A start that joined the arguments into one line and split them again would pass this on as
    // two.
    options.args.push_back("two words");
    auto game = platform::GameProcess::start(options);
    ASSERT_TRUE(game) << game.error();
    auto out = game->take_stdout();
    // Read to the end before waiting: a game blocked on a full pipe would never exit.
    auto text = read_all(out);
    auto exit = game->wait();
    ASSERT_TRUE(exit) << exit.error();
    EXPECT_EQ(exit->code, GetParam().code);
    EXPECT_EQ(exit->signal, 0);
    EXPECT_NE(text.find("ARG two words\n"), std::string::npos) << text;
    // The game prints its own id, so a match shows that the id held here is the JVM's and not that
    // of a process in between.
    EXPECT_EQ(number_after(text, "READY"), game->id());
}

// The java launcher itself turns an exception that leaves main into status 1.
INSTANTIATE_TEST_SUITE_P(Statuses, GameExit,
                         ::testing::Values(ExitCase{"ends_normally", {}, 0},
                                           ExitCase{"chosen_code", {"--qm-exit=3"}, 3},
                                           ExitCase{"uncaught_exception", {"--qm-throw"}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameStart, FailsWithTheSystemTextForAMissingProgramOrFolder) {
    TempDir dir;
    platform::GameProcessOptions missing;
    // The folder exists here, so only the program can be at fault; below it is the other way
    // round.
    missing.program = dir / "no-java";
    missing.cwd = dir.path();
    auto a = platform::GameProcess::start(missing);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error(), "No such file or directory");

    auto bad_cwd = tiny_game({}, dir / "no-such-folder");
    auto b = platform::GameProcess::start(bad_cwd);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), "No such file or directory");
}

TEST(GameStart, TheGameInheritsNoDescriptorOfOurs) {
    TempDir dir;
    // Opened without close-on-exec, as a library might.
    auto marker = dir / "launcher-private-file";
    // Without O_CLOEXEC the descriptor would survive an exec, so it is up to the start to keep it
    // from the game.
    int fd = ::open(marker.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    auto game = platform::GameProcess::start(tiny_game({"--qm-fds"}, dir.path()));
    ASSERT_TRUE(game) << game.error();
    auto out = game->take_stdout();
    auto text = read_all(out);
    (void)game->wait();
    ::close(fd);
    // Shows that the game did list descriptors; otherwise the next check would pass on empty
    // output.
    EXPECT_NE(text.find("FD "), std::string::npos) << text;
    EXPECT_EQ(text.find("launcher-private-file"), std::string::npos) << text;
}

TEST(GameStart, SignalsIgnoredOrBlockedByTheLauncherAreResetInTheGame) {
    TempDir dir;
    // An ignored signal and a blocked one both stay so across an exec, unlike a handler, so one of
    // each is set up.
    auto previous = ::signal(SIGPIPE, SIG_IGN);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    platform::GameProcessOptions o;
    o.program = "/bin/sh";
    // /proc/self is grep's own entry; grep has its signal state from the shell, which has it from
    // the start.
    o.args = {"-c", "grep -E '^Sig(Ign|Blk)' /proc/self/status"};
    o.cwd = dir.path();
    // Both settings are needed only during the start. They are put back before the first
    // assertion, which may leave the test early and would pass them on to later tests.
    auto game = platform::GameProcess::start(o);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::signal(SIGPIPE, previous);
    ASSERT_TRUE(game) << game.error();
    auto out = game->take_stdout();
    auto text = read_all(out);
    (void)game->wait();
    std::istringstream lines(text);
    std::string name, mask;
    int seen = 0;
    while (lines >> name >> mask) {
        ++seen;
        // Signal n is bit n - 1 of the hexadecimal mask: SIGTERM is 15, so a blocked one would
        // show as 0x4000.
        auto bits = std::stoull(mask, nullptr, 16);
        EXPECT_EQ(bits & (1ull << (SIGPIPE - 1)), 0u) << name << " " << mask;
        EXPECT_EQ(bits & (1ull << (SIGTERM - 1)), 0u) << name << " " << mask;
    }
    // One line for each mask; with no lines at all the loop would have checked nothing.
    EXPECT_EQ(seen, 2) << text;
}

// Reads the game's standard output until the child's id shows.
long wait_for_child(platform::OutputPipe& out) {
    std::string text;
    char buffer[4096];
    // A read may end in the middle of the number, so the line feed after it is awaited too: "CHILD
    // 12" could be the start of "CHILD 1234".
    while (text.find("CHILD ") == std::string::npos || text.find('\n', text.find("CHILD ")) == std::string::npos) {
        auto got = out.read(buffer, sizeof buffer);
        // A read error or the end of the output before the id.
        if (!got || *got == 0) return -1;
        text.append(buffer, *got);
    }
    return number_after(text, "CHILD");
}

TEST(GameGroup, StoppingTheGameEndsWhatItStarted) {
    TempDir dir;
    auto game = platform::GameProcess::start(tiny_game({"--qm-child", "--qm-sleep=600000"}, dir.path()));
    ASSERT_TRUE(game) << game.error();
    auto out = game->take_stdout();
    long child = wait_for_child(out);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(platform::stop_game_process(game->id()));
    auto exit = game->wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->signal, SIGKILL);
    // The wait above covers only the game. Its child is not ours to wait for, so its end is
    // polled.
    EXPECT_TRUE(test::eventually([&] { return test::process_gone(child); }));
    // Once the game is waited for, the system may give its id to another process.
    EXPECT_FALSE(platform::stop_game_process(game->id())) << "a reaped game is no longer ours";
}

TEST(GameGroup, WhatTheGameLeavesBehindEndsWithIt) {
    TempDir dir;
    // Here the game ends by itself while its child still runs, and the status must remain the
    // game's own 0.
    auto game = platform::GameProcess::start(tiny_game({"--qm-child", "--qm-exit=0"}, dir.path()));
    ASSERT_TRUE(game) << game.error();
    auto out = game->take_stdout();
    long child = wait_for_child(out);
    ASSERT_GT(child, 0);
    auto exit = game->wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
    EXPECT_TRUE(test::eventually([&] { return test::process_gone(child); }));
}

// Our own id is a live process that we may signal, so false can only mean a refusal.
TEST(GameGroup, AStrangerIsNeverSignalled) { EXPECT_FALSE(platform::stop_game_process(::getpid())); }

// The launcher stand-in starts the game (which starts a child) and is killed with SIGKILL: nothing of the game
// may survive it.
TEST(KillOnClose, KillingTheLauncherEndsTheGameAndItsChild) {
    test::TinyBuild build;
    // SIGKILL can't be caught, so no cleanup code of the launcher gets to run. That takes a
    // launcher in a process of its own.
    test::Process launcher({{QM_KILL_ON_CLOSE_HELPER, test::system_java().string(), build.game_dir.string(),
                             "--qm-child", "--qm-sleep=600000"}});
    ASSERT_TRUE(launcher.wait_for_output("GAME ", 30s)) << launcher.err();
    const auto console = build.game_dir / "logs" / "console.log";
    // The launcher reads the game's output, so the child's id is found in the console log and not
    // in the helper's output.
    ASSERT_TRUE(test::eventually([&] { return test::read_file(console).find("CHILD ") != std::string::npos; }, 30s));
    long game = number_after(launcher.out(), "GAME");
    long child = number_after(test::read_file(console), "CHILD");
    ASSERT_GT(game, 0);
    ASSERT_GT(child, 0);
    // Both must be alive before the kill, or their absence afterwards would prove nothing.
    ASSERT_FALSE(test::process_gone(game));
    ASSERT_FALSE(test::process_gone(child));

    launcher.kill(SIGKILL);
    launcher.wait();
    EXPECT_TRUE(test::eventually([&] { return test::process_gone(game); }));
    EXPECT_TRUE(test::eventually([&] { return test::process_gone(child); }));
}

}  // namespace
}  // namespace qm
#endif
