// Child processes and the game on Windows: the command line and the environment as the child sees them, the
// output pipes, and ends that take every process of the tree along (the job object, the stop).
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "fixture.hpp"
#include "platform/game_process.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;


// An open handle on a process by its id, to see it end; null when it has ended already.
HANDLE watch(long pid) { return ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)); }

// A null handle counts as ended, matching what watch gives for a process that is already gone.
// That is why the tests below assert a non-null handle first: otherwise a failed open would pass
// as an end. A running process gets up to 30 seconds.
bool ends_soon(HANDLE process) { return process == nullptr || ::WaitForSingleObject(process, 30000) == WAIT_OBJECT_0; }

// Gives 0 when the word is absent. For "game 1234\n" the number starts 5 characters after the
// match and stol stops at the newline. The text must hold the whole line, since a half-read "game
// 12" would parse as another process's id.
long game_pid_of(const std::string& out) {
    const auto at = out.find("game ");
    return at == std::string::npos ? 0 : std::stol(out.substr(at + 5));
}

platform::ProcessOptions probe_options(std::vector<std::string> args) {
    return {.program = test::probe_program(), .args = std::move(args), .capture_stdout = true, .capture_stderr = true};
}

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgsCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }
class Arguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(Arguments, ArriveUnchanged) {
    // The first "args" selects the probe's mode; the probe echoes only what follows it.
    std::vector<std::string> args{"args"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    auto child = platform::ChildProcess::spawn(probe_options(args));
    ASSERT_TRUE(child) << child.error();
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    // Both pipes are drained before the wait below, because a child blocked on a full pipe would
    // not exit.
    auto texts = platform::read_to_end(out, err);
    ASSERT_TRUE(texts) << texts.error();
    std::string expected;
    // An empty argument still yields a line: {"", "x", ""} becomes "\nx\n\n", so a dropped one
    // shows up as a missing newline.
    for (const auto& a : GetParam().args) expected += a + "\n";
    EXPECT_EQ(texts->first, expected);
    EXPECT_EQ(child->wait(), (platform::ProcessExit{0, 0}));
}

// The backslash cases matter because a run of backslashes is read differently before a quote: a
// trailing one could swallow the closing quote. Case names become part of the test names, so they
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Arguments,
    ::testing::Values(ArgsCase{"plain", {"a", "b"}}, ArgsCase{"spaces_and_tabs", {"a b", "c\td"}},
                      ArgsCase{"quotes", {"say \"hi\"", "\""}}, ArgsCase{"empty", {"", "x", ""}},
                      ArgsCase{"backslashes", {"C:\\a\\", "a\\\\\"b", "\\\\server\\share\\"}},
                      ArgsCase{"cyrillic", {"Жора", "C:\\users\\Жора\\AppData"}},
                      ArgsCase{"shell_characters", {"a&b|c", "%PATH%", "^<>", "$(id)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, GetsOurEnvironmentWithTheChanges) {
    ::SetEnvironmentVariableW(L"QM_TEST_REMOVED", L"gone");
    // Runs the probe with the given environment changes and returns what it printed. An error text
    // comes back in the same way, so it appears in the failed comparison.
    auto value_of = [](const std::string& name, const platform::ProcessOptions& base) {
        auto o = base;
        o.program = test::probe_program();
        o.args = {"env", name};
        o.capture_stdout = true;
        auto child = platform::ChildProcess::spawn(o);
        if (!child) return child.error();
        auto out = child->take_stdout();
        platform::OutputPipe none;
        auto texts = platform::read_to_end(out, none);
        (void)child->wait();
        return texts ? texts->first : texts.error();
    };
    const platform::ProcessOptions changed{.remove_env = {"QM_TEST_REMOVED"},
                                           .set_env = {{"QM_TEST_SET", "значение"}, {"Path", "C:\\only"}}};
    // The baseline: the variable does reach an unchanged child, so "<unset>" in the next check can
    // only come from the removal.
    EXPECT_EQ(value_of("QM_TEST_REMOVED", {}), "gone\n");
    EXPECT_EQ(value_of("QM_TEST_REMOVED", changed), "<unset>\n");
    EXPECT_EQ(value_of("QM_TEST_SET", changed), "значение\n");
    // Names are compared without letter case, as Windows does: "Path" replaced "PATH".
    EXPECT_EQ(value_of("PATH", changed), "C:\\only\n");
    ::SetEnvironmentVariableW(L"QM_TEST_REMOVED", nullptr);
}

TEST(ChildProcess, AMissingProgramIsAnError) {
    test::TempDir dir;
    auto child = platform::ChildProcess::spawn({.program = dir / "missing.exe"});
    ASSERT_FALSE(child);
    EXPECT_FALSE(child.error().empty());
}

// Three generations are involved: this test, the probe as group leader, and the sleeping game the
// probe starts. Only the leader is killed directly.
TEST(ChildProcess, KillingAGroupLeaderEndsWhatItStarted) {
    auto o = probe_options({"game", test::utf8(test::probe_program())});
    o.own_process_group = true;
    o.capture_stderr = false;
    auto child = platform::ChildProcess::spawn(o);
    ASSERT_TRUE(child) << child.error();
    auto out = child->take_stdout();
    std::string text;
    char buffer[256];
    // One read may bring just part of the line, so reading goes on until the newline completes the
    // id; zero bytes means the output ended too early.
    while (text.find('\n') == std::string::npos) {
        auto got = out.read(buffer, sizeof buffer);
        ASSERT_TRUE(got && *got > 0) << text;
        text.append(buffer, *got);
    }
    // Opened before the kill, as the handle keeps naming this process after its end, while a bare
    // id could be reused.
    HANDLE game = watch(game_pid_of(text));
    ASSERT_NE(game, nullptr) << text;
    child->kill();
    EXPECT_TRUE(child->wait());
    EXPECT_TRUE(ends_soon(game));
    ::CloseHandle(game);
}

TEST(GameProcess, AKilledLauncherTakesItsGameDown) {
    test::Process launcher(test::probe({"game", test::utf8(test::probe_program())}));
    ASSERT_TRUE(launcher.wait_for_output("game ", 30s)) << launcher.out() << launcher.err();
    // The wait above returns as soon as "game " appears, perhaps before all the digits; the
    // newline shows that the id is complete.
    ASSERT_TRUE(test::eventually([&] { return launcher.out().find('\n') != std::string::npos; }, 30s));
    HANDLE game = watch(game_pid_of(launcher.out()));
    ASSERT_NE(game, nullptr) << launcher.out();
    EXPECT_EQ(::WaitForSingleObject(game, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // the game runs
    launcher.kill();  // TerminateProcess: no code of the launcher runs any more, only the system closes its handles
    EXPECT_TRUE(ends_soon(game));
    ::CloseHandle(game);
}

TEST(GameProcess, PipesItsOutputAndReportsItsExit) {
    test::TempDir dir;
    auto game = platform::GameProcess::start(
        {.program = test::probe_program(), .args = {"bytes", "6f6b"}, .cwd = dir.path()});
    ASSERT_TRUE(game) << game.error();
    auto out = game->take_stdout();
    auto err = game->take_stderr();
    auto texts = platform::read_to_end(out, err);
    ASSERT_TRUE(texts) << texts.error();
    // "6f6b" is decoded in pairs: 6*16+15 = 111 is 'o' and 6*16+11 = 107 is 'k'; the probe adds
    // the newline.
    EXPECT_EQ(texts->first, "ok\n");
    EXPECT_EQ(game->wait(), (platform::ProcessExit{0, 0}));
    EXPECT_FALSE(platform::stop_game_process(game->id()));  // ended: nothing to stop
}

TEST(GameProcess, StopEndsARunningGame) {
    test::TempDir dir;
    auto game = platform::GameProcess::start({.program = test::probe_program(), .args = {"sleep"}, .cwd = dir.path()});
    ASSERT_TRUE(game) << game.error();
    auto out = game->take_stdout();
    char buffer[64];
    ASSERT_TRUE(out.read(buffer, sizeof buffer));  // "sleeping": it runs
    // The stop goes by id alone, yet the handle's own wait must still report the end, and as a
    // failure.
    EXPECT_TRUE(platform::stop_game_process(game->id()));
    auto exit = game->wait();
    ASSERT_TRUE(exit) << exit.error();
    EXPECT_FALSE(exit->success());
}

TEST(GameProcess, ABadWorkingFolderIsAnError) {
    test::TempDir dir;
    // The program itself exists, so the missing folder is the only thing that can make the start
    // fail.
    auto game = platform::GameProcess::start(
        {.program = test::probe_program(), .args = {"sleep"}, .cwd = dir / "missing"});
    ASSERT_FALSE(game);
    EXPECT_FALSE(game.error().empty());
}

}  // namespace
}  // namespace qm
