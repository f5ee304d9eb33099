// Child processes and the game on Windows: the command line and the environment as the child sees them, the
// output pipes, and ends that take every process of the tree along (the job object, the stop).
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "fixture.hpp"
#include "platform/game_process.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::ends_soon;
using test::first_line;
using test::Watched;

// The number after the word in a probe's report ("game <pid>", "child <pid>"); 0 when it is not there.
long number_after(const std::string& out, const std::string& word) {
    const auto at = out.find(word);
    return at == std::string::npos ? 0 : std::stol(out.substr(at + word.size()));
}

// The child (a handle to it) is killed and reaped as the test ends, passed or failed.
struct EndsWithTheTest {
    platform::ChildProcess child;
    ~EndsWithTheTest() {
        child.kill();
        (void)child.wait();
    }
};

// The game likewise, stopped and waited for.
struct StoppedWithTheTest {
    platform::GameProcess game;
    ~StoppedWithTheTest() {
        game.stop();
        (void)game.wait();
    }
};

platform::ProcessOptions probe_options(std::vector<std::string> args) {
    return {.program = test::probe_program(), .args = std::move(args), .capture_stdout = true, .capture_stderr = true};
}

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
};
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }
class Arguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(Arguments, ArriveUnchanged) {
    std::vector<std::string> args{"args"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    auto child = platform::ChildProcess::spawn(probe_options(args));
    ASSERT_TRUE(child) << child.error();
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    auto texts = platform::read_to_end(out, err);
    ASSERT_TRUE(texts) << texts.error();
    std::string expected;
    for (const auto& a : GetParam().args) expected += a + "\n";
    EXPECT_EQ(texts->first, expected);
    EXPECT_EQ(child->wait(), (platform::ProcessExit{0, 0}));
}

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

TEST(ChildProcess, ItsIdIsTheOneTheChildHas) {
    EXPECT_EQ(platform::process_id(), static_cast<long>(::GetCurrentProcessId()));
    auto child = platform::ChildProcess::spawn(probe_options({"pid"}));
    ASSERT_TRUE(child) << child.error();
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    auto texts = platform::read_to_end(out, err);
    ASSERT_TRUE(texts) << texts.error();
    EXPECT_EQ(texts->first, std::to_string(child->id()) + "\n");
    EXPECT_EQ(child->wait(), (platform::ProcessExit{0, 0}));
}

TEST(ChildProcess, TryWaitAnswersOnceTheChildHasEnded) {
    auto child = platform::ChildProcess::spawn(probe_options({"sleep"}));
    ASSERT_TRUE(child) << child.error();
    EndsWithTheTest guard{*child};
    auto out = child->take_stdout();
    ASSERT_EQ(first_line(out), "sleeping");
    Watched process(child->id());
    ASSERT_TRUE(process.handle) << ::GetLastError();
    EXPECT_EQ(child->try_wait(), std::nullopt);

    child->kill();
    // Once the system reports the end, try_wait must see it at once.
    ASSERT_TRUE(ends_soon(process.handle));
    const auto ended = child->try_wait();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->success());
    EXPECT_EQ(child->wait(), *ended);
    EXPECT_EQ(child->try_wait(), ended);
}

// A group leader that started a plain child of its own: ending the leader ends that child too, which Windows
// does not do by itself (only the group's job takes the child along).
struct GroupEnd {
    const char* name;
    void (platform::ChildProcess::*end)();
};
void PrintTo(const GroupEnd& c, std::ostream* os) { *os << c.name; }
class GroupLeader : public ::testing::TestWithParam<GroupEnd> {};

TEST_P(GroupLeader, EndingItEndsWhatItStarted) {
    auto o = probe_options({"spawn", test::utf8(test::probe_program())});
    o.own_process_group = true;
    o.capture_stderr = false;
    auto child = platform::ChildProcess::spawn(o);
    ASSERT_TRUE(child) << child.error();
    EndsWithTheTest guard{*child};
    auto out = child->take_stdout();
    const std::string line = first_line(out);
    Watched started(number_after(line, "child "));
    ASSERT_TRUE(started.handle) << line;
    ASSERT_EQ(::WaitForSingleObject(started.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // it runs

    Watched leader(child->id());
    ((*child).*GetParam().end)();
    ASSERT_TRUE(ends_soon(leader.handle));
    auto exit = child->wait();
    ASSERT_TRUE(exit) << exit.error();
    EXPECT_FALSE(exit->success());
    EXPECT_TRUE(ends_soon(started.handle));
}

INSTANTIATE_TEST_SUITE_P(ChildProcess, GroupLeader,
                         ::testing::Values(GroupEnd{"kill", &platform::ChildProcess::kill},
                                           GroupEnd{"terminate", &platform::ChildProcess::terminate}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameProcess, AKilledLauncherTakesItsGameDown) {
    test::Process launcher(test::probe({"game", test::utf8(test::probe_program())}));
    ASSERT_TRUE(launcher.wait_for_output("game ", 30s)) << launcher.out() << launcher.err();
    ASSERT_TRUE(test::eventually([&] { return launcher.out().find('\n') != std::string::npos; }, 30s));
    Watched game(number_after(launcher.out(), "game "));
    ASSERT_TRUE(game.handle) << launcher.out();
    EXPECT_EQ(::WaitForSingleObject(game.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // the game runs
    launcher.kill();  // TerminateProcess: no code of the launcher runs any more, only the system closes its handles
    EXPECT_TRUE(ends_soon(game.handle));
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
    EXPECT_EQ(texts->first, "ok\n");
    EXPECT_EQ(game->wait(), (platform::ProcessExit{0, 0}));
    EXPECT_FALSE(platform::stop_game_process(game->id()));  // ended: nothing to stop
    game->stop();  // nor does a stop after the end change the exit it ended with
    EXPECT_EQ(game->wait(), (platform::ProcessExit{0, 0}));
}

// The two ways to stop a game: through the handle, and by its id as the launcher's stop button does.
struct GameStop {
    const char* name;
    void (*stop)(const platform::GameProcess& game);
};
void PrintTo(const GameStop& c, std::ostream* os) { *os << c.name; }
class Stopping : public ::testing::TestWithParam<GameStop> {};

TEST_P(Stopping, EndsTheGameAndWhatItStarted) {
    test::TempDir dir;
    auto game = platform::GameProcess::start(
        {.program = test::probe_program(), .args = {"spawn", test::utf8(test::probe_program())}, .cwd = dir.path()});
    ASSERT_TRUE(game) << game.error();
    StoppedWithTheTest guard{*game};
    auto out = game->take_stdout();
    const std::string line = first_line(out);
    Watched started(number_after(line, "child "));
    ASSERT_TRUE(started.handle) << line;

    Watched running(game->id());
    GetParam().stop(*game);
    ASSERT_TRUE(ends_soon(running.handle));
    auto exit = game->wait();
    ASSERT_TRUE(exit) << exit.error();
    EXPECT_FALSE(exit->success());
    EXPECT_TRUE(ends_soon(started.handle));

    // Once the game has ended, a stop neither blocks nor changes what wait reports, and nothing is left to stop.
    game->stop();
    EXPECT_EQ(game->wait(), *exit);
    EXPECT_FALSE(platform::stop_game_process(game->id()));
}

INSTANTIATE_TEST_SUITE_P(
    GameProcess, Stopping,
    ::testing::Values(GameStop{"member", [](const platform::GameProcess& g) { g.stop(); }},
                      GameStop{"by_id",
                               [](const platform::GameProcess& g) { EXPECT_TRUE(platform::stop_game_process(g.id())); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GameProcess, ABadWorkingFolderIsAnError) {
    test::TempDir dir;
    auto game = platform::GameProcess::start(
        {.program = test::probe_program(), .args = {"sleep"}, .cwd = dir / "missing"});
    ASSERT_FALSE(game);
    EXPECT_FALSE(game.error().empty());
}

}  // namespace
}  // namespace qm
