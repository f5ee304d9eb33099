// The game start through the launcher's command line: what the game's lines become on the way to the
// pipeline, the console log and the exit report, the report itself, and the start's effects on the build folder.
// A real JVM and POSIX programs: Linux only (the Windows start is in windows_start_test.cpp).
#ifndef _WIN32
#include "runner/process_start.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <signal.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "common/log.hpp"
#include "fixture.hpp"
#include "run.hpp"
#include "support/env_guard.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::drain;
using test::has;
using test::Run;
using test::start;

// Captures the log lines of one test, with debug records let through.
// Debug records too: the start logs the game's pid at debug.
class LogCapture : public test::LogCapture {
public:
    LogCapture() { log::set_filter(*log::Filter::parse("debug")); }
};

// Splits at line feeds only: a carriage return stays in its line, and a last line without a line
// feed still counts.
std::vector<std::string> file_lines(const test::fs::path& p) {
    std::vector<std::string> out;
    std::istringstream in(test::read_file(p));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// ---- one run that prints every kind of line, checked line by line ----

struct Observed {
    // The same lines at three places: taken from the channel, read from console.log, and listed in
    // the exit report. The log is the launcher's own.
    std::vector<std::string> sent, console, reported;
    std::string log;
};

// The static is filled at the first call, so the cases in one test process share a single JVM run,
// and none of them may change it.
const Observed& mixed_run() {
    static const Observed observed = [] {
        LogCapture capture;
        test::TinyBuild build;
        auto run = start(build, {"--qm-format", "--qm-crlf", "--qm-hidden", "--qm-stderr", "--qm-tail"});
        Observed o;
        // Draining first empties the channel up to its end; the report waits in a channel of its
        // own meanwhile.
        o.sent = drain(run.lines);
        auto report = run.game.exit.recv_for(60s);
        // Without a report the list stays empty, and each case that expects its line there fails.
        if (report) o.reported = report->lines;
        // Everything is copied into values here, because the build folder and the capture end with
        // this lambda.
        o.console = file_lines(build.game_dir / "logs" / "console.log");
        o.log = capture.text();
        return o;
    }();
    return observed;
}

// For a line that is not kept, the text is the one that must show up nowhere.
struct LineCase {
    const char* name;
    std::string passed;  // the line as the channel, the console log and the report carry it
    bool kept;
    std::string logged;  // the log record's text ("" for none expected)
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class GameLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(GameLines, ArePassedOnAsTheyShouldBe) {
    const auto& o = mixed_run();
    const auto& c = GetParam();
    EXPECT_EQ(has(o.sent, c.passed), c.kept) << "channel";
    EXPECT_EQ(has(o.reported, c.passed), c.kept) << "report";
    EXPECT_EQ(has(o.console, c.passed), c.kept) << "console.log";
    // An empty text means that the log is not checked; searching for it would succeed in any log.
    if (!c.logged.empty()) {
        EXPECT_NE(o.log.find(c.logged), std::string::npos) << o.log;
    }
    // A hidden line must not reach the launcher's log either, where it would escape the checks of
    // the other three places.
    if (!c.kept) {
        EXPECT_EQ(o.log.find(c.passed), std::string::npos) << o.log;
    }
}

// Lines are compared whole, so a carriage return left on "windows line" would fail its case. It is
// removed only together with a line feed, which is why the unterminated last line keeps its own.
// The capitals show that the hiding goes by exact case, and the empty error line that the prefix
// is added even to nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GameLines,
    ::testing::Values(
        LineCase{"formatting_codes", "§aЗелёный §lжирный§r текст", true, "[MC] §aЗелёный §lжирный§r текст"},
        LineCase{"invalid_utf8_replaced", "cp:\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", true, ""},
        LineCase{"crlf_stripped", "windows line", true, ""},
        LineCase{"agent_line_hidden", "[authlib-injector] hooking", false, ""},
        LineCase{"agent_address_hidden", "GET https://example.test/launcher/yggdrasil/session", false, ""},
        LineCase{"other_case_passes", "visible [AUTHLIB-INJECTOR] in capitals", true, ""},
        LineCase{"stderr_prefixed", "[ERROR] warning from the game", true, "[MC ERR] warning from the game"},
        LineCase{"empty_stderr_line", "[ERROR] ", true, ""},
        LineCase{"last_line_keeps_its_cr", "tail without line feed\r", true, ""},
        LineCase{"arguments_echoed", "ARG --width", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GameLinesOrder, EachStreamKeepsItsOrderEverywhere) {
    const auto& o = mixed_run();
    auto stdout_only = [](std::vector<std::string> v) {
        // Standard output and standard error are separate streams, and their lines may mix
        // differently at each place. Only the order within one stream can be compared, so the
        // lines with the error prefix are taken out.
        v.erase(std::remove_if(v.begin(), v.end(), [](const std::string& l) { return l.rfind("[ERROR] ", 0) == 0; }),
                v.end());
        return v;
    };
    ASSERT_FALSE(o.sent.empty());
    // This holds only while the run stays within the 500 lines that a report keeps.
    EXPECT_EQ(stdout_only(o.sent), stdout_only(o.reported));
    EXPECT_EQ(stdout_only(o.sent), stdout_only(o.console));
    // The error lines count here: their position may differ, but none may be missing.
    EXPECT_EQ(o.sent.size(), o.console.size());
    // Text without a line feed is still passed on when the stream ends, after all that came before
    // it.
    EXPECT_EQ(stdout_only(o.sent).back(), "tail without line feed\r");
}

// ---- the exit report ----

TEST(ExitReport, KeepsTheLast500LinesOldestFirst) {
    test::TinyBuild build;
    auto run = start(build, {"--qm-lines=600"});
    // The line channel is left unread: the report must not depend on anyone taking the lines.
    auto report = run.game.exit.recv_for(60s);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->lines.size(), 500u);
    // Of the 600 numbered lines the first 100 are dropped, along with whatever was printed before
    // them, so 101 is the oldest left.
    EXPECT_EQ(report->lines.front(), "line 101");
    EXPECT_EQ(report->lines.back(), "line 600");
    EXPECT_EQ(report->exit_code, 0);
    EXPECT_TRUE(report->success);
}

TEST(ExitReport, ACrashReportEndsWithTheStackTrace) {
    test::TinyBuild build;
    // The 300 lines and the trace together stay below the report's 500, so neither pushes the
    // other out.
    auto run = start(build, {"--qm-lines=300", "--qm-throw"});
    auto report = run.game.exit.recv_for(60s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exit_code, 1);
    EXPECT_FALSE(report->success);
    ASSERT_FALSE(report->lines.empty());
    // The two streams have no common order, so the trace is looked for, not expected last.
    const auto& lines = report->lines;
    auto header = std::find(lines.begin(), lines.end(),
                            "[ERROR] Exception in thread \"main\" java.lang.IllegalStateException: the tiny game crashed");
    ASSERT_NE(header, lines.end());
    ASSERT_NE(header + 1, lines.end());
    // Lines of standard output may stand between the header and its first frame, so the next line
    // with the error prefix is taken.
    auto frame = std::find_if(header + 1, lines.end(), [](const std::string& l) { return l.rfind("[ERROR] ", 0) == 0; });
    ASSERT_NE(frame, lines.end());
    // The text ends at the colon, which leaves the line number in TinyGame.java free to change.
    // The tab shows that the indentation is kept.
    EXPECT_EQ(frame->rfind("[ERROR] \tat TinyGame.main(TinyGame.java:", 0), 0u) << *frame;
    EXPECT_TRUE(has(report->lines, "line 300"));
}

// The exit waiter gives the readers time to pass on what the game wrote last, but not forever: a pipe that a
// process outside the group still holds open must not hold back the report.
struct DrainCase {
    const char* name;
    std::chrono::milliseconds reader_ends_after;  // the reader's last line comes then; 0: the reader never ends
    bool line_reported;
};
void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }
class ReportDrain : public ::testing::TestWithParam<DrainCase> {};

// Calls the exit waiter directly, with a hand-made run state and a thread in the part of the
// reader, so that the moment the reader ends can be chosen.
TEST_P(ReportDrain, WaitsForTheReadersWithinItsLimit) {
    test::TempDir dir;
    platform::GameProcessOptions o;
    // Ends at once, so the time measured below is spent on the reader and not on the game.
    o.program = "/bin/true";
    o.cwd = dir.path();
    auto game = platform::GameProcess::start(o);
    ASSERT_TRUE(game) << game.error();
    auto state = std::make_shared<runner::GameRunState>(nullptr);
    // Registered before the waiter starts; otherwise it could find no reader to wait for and
    // report too early.
    state->reader_started();
    std::thread late_reader;
    if (GetParam().reader_ends_after.count() > 0) {
        // The thread holds its own share of the state. It adds the line before it signs off,
        // because the waiter may build the report as soon as the last reader has ended.
        late_reader = std::thread([state, after = GetParam().reader_ends_after] {
            std::this_thread::sleep_for(after);
            state->keep_recent("the last line");
            state->reader_ended();
        });
    }
    auto [sender, receiver] = Channel<runner::ProcessExitInfo>::make(1);
    auto began = std::chrono::steady_clock::now();
    // With 300 ms the late line comes well within the 1000 ms given here. A reader that never ends
    // uses the limit up, and the report comes without the line.
    std::thread waiter(runner::wait_for_game_exit, *game, state, std::move(sender), 1000ms, 1000ms);
    auto report = receiver.recv_for(30s);
    auto took = std::chrono::steady_clock::now() - began;
    // Both threads are joined before the first assertion: one that failed would leave the test,
    // and destroying a thread that is still joinable ends the whole program.
    waiter.join();
    if (late_reader.joinable()) late_reader.join();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exit_code, 0);
    EXPECT_EQ(has(report->lines, "the last line"), GetParam().line_reported);
    // Far above the limits, to allow for a slow machine, yet it still tells a bounded wait from an
    // endless one.
    EXPECT_LT(took, 20s);
}

INSTANTIATE_TEST_SUITE_P(Readers, ReportDrain,
                         ::testing::Values(DrainCase{"late_line_kept", 300ms, true},
                                           DrainCase{"reader_that_never_ends", 0ms, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A process that the game starts and that leaves the game's group (a daemon) may keep the game's output open
// for as long as it likes: the exit report still comes, and the lines, and with them the launch's event
// stream, end a bounded grace after it.
TEST(ExitReport, AProcessThatLeftTheGameGroupDoesNotHoldTheLinesOpen) {
    test::TinyBuild build;
    const test::fs::path java = build.root / "java-that-leaves-a-daemon";
    const test::fs::path daemon_pid = build.root / "daemon.pid";
    // A shell script takes the place of Java and ignores the arguments it gets. setsid puts the
    // daemon into a new session, and so into a new process group, while it keeps the script's
    // standard output. The inner shell gets the file's path as $0 and writes its own id there;
    // exec then keeps that id, so the file names the sleep itself. If the script ended before
    // that, the daemon could be ended along with the group.
    test::write_file(java, "#!/bin/sh\n"
                           "setsid sh -c 'echo $$ > \"$0\"; exec sleep 60' '" + daemon_pid.string() + "' &\n"
                           "while [ ! -s '" + daemon_pid.string() + "' ]; do sleep 0.05; done\n"  // it has left the group
                           "echo 'game line'\n"
                           "exit 0\n");
    // The start executes the file directly, which needs the execute permission.
    test::fs::permissions(java, test::fs::perms::owner_all);
    auto context = build.context({});
    context.java_path = java;
    auto [sender, receiver] = Channel<std::string>::make(runner::kGameLineCapacity);
    auto game = runner::spawn_minecraft_process(context, std::move(sender));
    ASSERT_TRUE(game) << game.error();

    auto report = game->exit.recv_for(30s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exit_code, 0);
    // The grace counts from the report, so the clock starts here and not at the start of the game.
    const auto reported = std::chrono::steady_clock::now();
    std::vector<std::string> lines;
    while (auto line = receiver.recv_for(30s)) lines.push_back(std::move(*line));
    // The loop above also stops when 30 s pass without a line, so only this tells a closed channel
    // from a silent one.
    EXPECT_TRUE(receiver.finished()) << "the daemon still holds the lines";
    // The extra 5 s allow for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - reported, runner::kReaderGraceAfterReport + 5s);
    EXPECT_TRUE(has(lines, "game line"));

    // The daemon is outside the game's group, so the test ends it itself; it would otherwise sleep
    // on for up to a minute.
    ASSERT_TRUE(test::eventually([&] { return !test::read_file(daemon_pid).empty(); }));
    ::kill(std::stoi(test::read_file(daemon_pid)), SIGKILL);
}

TEST(ExitReport, AStoppedGameIsAFailureWithTheSignalInItsCode) {
    test::TinyBuild build;
    auto run = start(build, {"--qm-sleep=600000"});
    // Repeated until the stop is accepted.
    ASSERT_TRUE(test::eventually([&] { return runner::stop_minecraft_process(run.game.pid); }, 30s));
    auto report = run.game.exit.recv_for(60s);
    ASSERT_TRUE(report);
    // A game ended by a signal has no status of its own, so the report uses the shell's
    // convention: 128 plus the signal, 137 for SIGKILL.
    EXPECT_EQ(report->exit_code, 128 + 9);
    EXPECT_FALSE(report->success);
}

TEST(ExitReport, AFloodOfLinesNeverBlocksTheGameAndTheConsoleLogKeepsThemAll) {
    test::TinyBuild build;
    // Nobody reads the channel while the game writes.
    auto run = start(build, {"--qm-lines=10000", "--qm-exit=0"});
    // If a full channel held up the reader, the pipe would fill, the game would block while
    // writing, and no report would come.
    auto report = run.game.exit.recv_for(120s);
    ASSERT_TRUE(report) << "the game did not finish";
    EXPECT_EQ(report->exit_code, 0);
    auto console = file_lines(build.game_dir / "logs" / "console.log");
    auto first = std::find(console.begin(), console.end(), "line 1");
    ASSERT_NE(first, console.end());
    // Keeps the indexing below within the list: first[9999] needs 10000 lines from here on.
    ASSERT_GE(console.end() - first, 10000);
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(first[i], "line " + std::to_string(i + 1));
    auto sent = drain(run.lines);
    // The channel holds its full capacity and no more. Its first line is also the console's first,
    // so the lines that found no room were dropped, not the oldest ones.
    EXPECT_EQ(sent.size(), runner::kGameLineCapacity);
    EXPECT_EQ(sent.front(), console.front());
}

TEST(ExitReport, TheGameRunsToItsEndWithNobodyListening) {
    test::TinyBuild build;
    // Declared outside the block because the id is still needed when the run is gone.
    long pid;
    {
        auto run = start(build, {"--qm-sleep=300", "--qm-lines=50"});
        pid = run.game.pid;
    }  // the pipeline has gone: both receivers dropped
    EXPECT_TRUE(test::eventually([&] { return test::process_gone(pid); }, 30s));
    // Polled, since the last lines may still be on their way from the pipe to the file when the
    // process has ended.
    EXPECT_TRUE(test::eventually([&] { return has(file_lines(build.game_dir / "logs" / "console.log"), "line 50"); }));
}

// ---- the start's effects ----

TEST(GameStart, AMissingJavaFailsWithTheSystemTextAndLeavesTheConsoleLogAlone) {
    test::TinyBuild build;
    // Old content shows whether the file was touched: it may be emptied only for a game that
    // really started.
    test::write_file(build.game_dir / "logs" / "console.log", "earlier run\n");
    auto context = build.context({});
    context.java_path = build.root / "java" / "17" / "bin" / "java";
    auto [sender, receiver] = Channel<std::string>::make(runner::kGameLineCapacity);
    auto game = runner::spawn_minecraft_process(context, std::move(sender));
    ASSERT_FALSE(game);
    EXPECT_EQ(game.error(), "No such file or directory");
    EXPECT_EQ(test::read_file(build.game_dir / "logs" / "console.log"), "earlier run\n");
    // An empty result may also be a timeout, so finished() is checked as well. A sender that was
    // kept would leave the pipeline waiting for lines that can't come.
    EXPECT_FALSE(receiver.recv_for(5s)) << "the line sender must be dropped";
    EXPECT_TRUE(receiver.finished());
}

struct ConsoleCase {
    const char* name;
    bool logs_folder_exists;
};
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }
class ConsoleLog : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleLog, HoldsOnlyTheLatestRun) {
    test::TinyBuild build;
    // Writing the old file also creates the logs folder. In the other case the build has only its
    // game folder, and the start must create the rest.
    if (GetParam().logs_folder_exists) test::write_file(build.game_dir / "logs" / "console.log", "earlier run\n");
    auto run = start(build, {"--qm-lines=3"});
    ASSERT_TRUE(run.game.exit.recv_for(60s));
    auto console = file_lines(build.game_dir / "logs" / "console.log");
    EXPECT_FALSE(has(console, "earlier run"));
    EXPECT_TRUE(has(console, "line 3"));
    // The game's first line is the file's first, so the new run replaced the old content and was
    // not appended to it.
    EXPECT_EQ(console.front().rfind("READY ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Folders, ConsoleLog,
                         ::testing::Values(ConsoleCase{"old_file_emptied", true}, ConsoleCase{"folder_created", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    // No value stands for a launcher without a PATH.
    std::optional<std::string> launcher_path;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
class GamePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(GamePath, PutsTheJavaFolderFirst) {
    test::TinyBuild build;
    // Set before the start, because the game's PATH is built from the launcher's at that moment.
    test::EnvGuard env({{"PATH", GetParam().launcher_path}});
    auto run = start(build, {"--qm-env"});
    auto sent = drain(run.lines);
    // The colon is expected even with nothing after it: for Java in /opt/jdk/bin and no launcher
    // path the line is "PATH=/opt/jdk/bin:".
    auto expected = "PATH=" + test::system_java().parent_path().string() + ":" + GetParam().launcher_path.value_or("");
    EXPECT_TRUE(has(sent, expected)) << expected;
}

INSTANTIATE_TEST_SUITE_P(Environment, GamePath,
                         ::testing::Values(PathCase{"launcher_path_kept", "/opt/tools:/usr/bin"},
                                           PathCase{"no_launcher_path", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameStart, TheRecordOfTheGuardedGameNamesTheReturnedId) {
    LogCapture capture;
    test::TinyBuild build;
    auto run = start(build, {});
    ASSERT_TRUE(run.game.exit.recv_for(60s));
    auto log = capture.text();
    // The same wording is expected on Linux, although job objects belong to Windows. The id in it
    // must be the one handed to the caller.
    EXPECT_NE(log.find("Процесс Minecraft (PID: " + std::to_string(run.game.pid) + ") привязан к JobObject лаунчера"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Запуск Minecraft: " + test::system_java().string() + " (TinyGame)"), std::string::npos) << log;
}

}  // namespace
}  // namespace qm
#endif
