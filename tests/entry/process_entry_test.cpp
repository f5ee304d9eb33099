// The launcher executable as a user or a service manager meets it: each test gives it a data folder and a
// runtime folder of its own (APPDATA and XDG_RUNTIME_DIR), so that tests never see each other's instances, and
// the offscreen platform for its window (no display: the window is drawn by the raster engine, unseen).
#include <QImage>
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/https_server.hpp"
#include "support/support.hpp"
#include "support/tiny_game.hpp"
#include "support/x_display.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Process;
using Env = std::map<std::string, std::optional<std::string>>;

const std::string kStarted = "QuillMarsh Launcher v0.1.0 started. Game dir: ";
const std::string kReady = "Listening for wake-ups of later starts";
const std::string kWoken = "Wake-up request from a second instance";
const std::string kNotice = "Экземпляр QuillMarsh Launcher уже запущен!\n";
const std::string kNoAnswer =
    "Лаунчер QuillMarsh уже запущен на вашем компьютере!\nПожалуйста, разверните уже открытое окно.\n";
const std::string kHealthAnswer = "QUILLMARSH_HEALTHCHECK:0.1.0\n";
// A failure guard, never a wait: the tests wait for what the launcher reports, and a start or an end on a
// loaded machine can take ten times its quiet time.
constexpr auto kGuard = 120s;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class Sandbox {
public:
    Sandbox() {
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
    }
    fs::path runtime() const { return dir_ / "run"; }
    fs::path home() const { return dir_ / "home"; }
    // Where the guard goes when the runtime folder cannot be used.
    fs::path fallback() const { return home() / ".cache" / "quillmarsh-launcher"; }
    fs::path appdata() const { return dir_ / "appdata"; }
    fs::path data() const { return appdata() / ".quillmarsh"; }
    fs::path logs() const { return data() / "logs"; }
    std::string log() const { return test::read_file(logs() / "launcher.log"); }
    std::string old_log() const { return test::read_file(logs() / "launcher.old.log"); }

    std::unique_ptr<Process> start(std::vector<std::string> args = {}, const Env& extra = {},
                                   const std::string& program = QM_LAUNCHER_EXE) const {
        if (!extra.contains("APPDATA")) settle_back_end();
        Process::Options o;
        o.args = {program};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.env = {{"APPDATA", appdata().string()},
                 {"XDG_RUNTIME_DIR", runtime().string()},
                 // No session bus: the starts that get a display would otherwise have a keyring lookup start
                 // one, and a keyring daemon, beside the launcher.
                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus").string()},
                 {"HOME", home().string()},
                 {"XDG_CACHE_HOME", std::nullopt},
                 {"USERPROFILE", std::nullopt},
                 {"SPDLOG_LEVEL", std::nullopt},
                 {"QT_QPA_PLATFORM", "offscreen"},
                 {"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt}};
        for (const auto& [k, v] : extra) o.env[k] = v;
        o.cwd = dir_.path();
        return std::make_unique<Process>(std::move(o));
    }

    // Started and answering wake-ups.
    std::unique_ptr<Process> start_ready(std::vector<std::string> args = {},
                                         const fs::path& program = QM_LAUNCHER_EXE) const {
        auto p = start(std::move(args), {}, program.string());
        EXPECT_TRUE(p->wait_for_output(kReady, kGuard, false)) << p->out() << p->err();
        return p;
    }

private:
    // The launcher asks its back end at start: a settings file (in a data folder as the launcher makes it) points
    // it at a loopback port that refuses, so that it talks to no other host. Written only when the launcher is
    // started on this sandbox's data folder, which otherwise stays absent.
    void settle_back_end() const {
        if (fs::exists(data() / "config.toml")) return;
        fs::create_directories(data());
        fs::permissions(data(), fs::perms::owner_all, fs::perm_options::replace);
        test::write_file(data() / "config.toml", "api_base_url = \"https://127.0.0.1:1/api\"\n");
    }

    test::TempDir dir_;
};

std::optional<int> stop(Process& p, int signal = SIGTERM) {
    p.kill(signal);
    return p.wait(kGuard);
}

// ---- the health check ----

struct HealthCase {
    std::string name;
    std::vector<std::string> args;
    bool answered;  // false: an ordinary start, handed off to the running instance
};
void PrintTo(const HealthCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const auto& a : c.args) *os << " " << a;
}

class HealthCheck : public ::testing::TestWithParam<HealthCase> {};

TEST_P(HealthCheck, AnswersAloneWhileAnotherInstanceRuns) {
    Sandbox running;
    auto first = running.start_ready();
    // Same runtime folder (so the guard is held), but a data folder of its own that must stay untouched.
    Sandbox other;
    auto probe = running.start(GetParam().args, {{"APPDATA", other.appdata().string()}});
    ASSERT_EQ(probe->wait(), 0);
    if (GetParam().answered) {
        EXPECT_EQ(probe->out(), kHealthAnswer);
        EXPECT_EQ(probe->err(), "");
    } else {
        EXPECT_EQ(probe->out(), "");
        EXPECT_EQ(probe->err(), kNotice);
    }
    EXPECT_FALSE(fs::exists(other.appdata()));
    EXPECT_FALSE(fs::exists(running.logs() / "launcher.old.log"));
    EXPECT_EQ(stop(*first), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Options, HealthCheck,
    ::testing::Values(HealthCase{"alone", {"--healthcheck"}, true},
                      HealthCase{"with_updated_first", {"--updated", "--healthcheck"}, true},
                      HealthCase{"among_others", {"--foo", "--healthcheck", "bar"}, true},
                      HealthCase{"prefix_only", {"--healthcheck=1"}, false},
                      HealthCase{"other_case", {"--HealthCheck"}, false}),
    [](const auto& info) { return info.param.name; });

TEST(Version, IsTheBuildsOwnInTheAnswerAndTheStartLine) {
    Sandbox box;
    auto probe = box.start({"--healthcheck"}, {}, QM_OTHER_VERSION_EXE);
    ASSERT_EQ(probe->wait(), 0);
    EXPECT_EQ(probe->out(), "QUILLMARSH_HEALTHCHECK:9.8.7\n");
    auto p = box.start({}, {}, QM_OTHER_VERSION_EXE);
    EXPECT_TRUE(p->wait_for_output("QuillMarsh Launcher v9.8.7 started. Game dir: ", kGuard, false)) << p->out();
    EXPECT_EQ(stop(*p), 0);
}

// ---- a normal run and its log ----

TEST(Start, WritesTheStartLineToStandardOutputAndTheLogFile) {
    Sandbox box;
    auto p = box.start_ready();
    const std::string first_line = box.log().substr(0, box.log().find('\n'));
    const std::string expected = kStarted + box.data().string() + ", Log file: " + (box.logs() / "launcher.log").string();
    EXPECT_TRUE(std::regex_match(first_line, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO (.*))")))
        << first_line;
    EXPECT_TRUE(ends_with(first_line, expected)) << first_line;
    EXPECT_TRUE(contains(p->out(), expected));
    EXPECT_FALSE(fs::exists(box.logs() / "launcher.old.log"));
    EXPECT_EQ(stop(*p), 0);
}

TEST(Start, GoesOnWithoutALogFileWhenItCannotBeCreated) {
    Sandbox box;
    test::write_file(box.logs(), "a file where the log folder belongs");
    auto p = box.start_ready();
    EXPECT_TRUE(contains(p->err(), "Failed to open log file " + (box.logs() / "launcher.log").string() + ": "));
    EXPECT_TRUE(contains(p->out(), kStarted));
    EXPECT_EQ(stop(*p), 0);
}

TEST(Rotation, KeepsExactlyThePreviousRunsLog) {
    Sandbox box;
    std::vector<std::string> logs;
    for (int run = 0; run < 3; ++run) {
        auto p = box.start_ready();
        if (run == 0) EXPECT_FALSE(fs::exists(box.logs() / "launcher.old.log"));
        else EXPECT_EQ(box.old_log(), logs.back()) << "run " << run;
        ASSERT_EQ(stop(*p), 0);
        logs.push_back(box.log());
        EXPECT_TRUE(contains(logs.back(), kStarted));
    }
    EXPECT_NE(logs[1], logs[0]);
    EXPECT_FALSE(contains(box.old_log(), logs[0]));
}

struct FilterCase {
    std::string name;
    std::optional<std::string> value;
    bool debug_records;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class LogFilterVariable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LogFilterVariable, ReplacesTheDefaultOnlyWhenItParses) {
    Sandbox box;
    auto p = box.start({}, {{"SPDLOG_LEVEL", GetParam().value}});
    ASSERT_TRUE(p->wait_for_output(kStarted, kGuard, false));
    // The start line comes before the debug line, so a present debug line arrives shortly after it.
    bool debug = p->wait_for_output(kReady, GetParam().debug_records ? kGuard : 500ms, false);
    EXPECT_EQ(debug, GetParam().debug_records);
    ASSERT_EQ(stop(*p), 0);
    EXPECT_EQ(contains(box.log(), kReady), GetParam().debug_records);
}

INSTANTIATE_TEST_SUITE_P(Environment, LogFilterVariable,
                         ::testing::Values(FilterCase{"unset", std::nullopt, true},
                                           FilterCase{"info_for_ours", "warn,quillmarsh_launcher=info", false},
                                           FilterCase{"does_not_parse", "quillmarsh_launcher=shout", true},
                                           FilterCase{"not_utf8", "info,\xff", true}),
                         [](const auto& info) { return info.param.name; });

// The data folder and the logs name the player and the servers: the user's alone.
TEST(Start, TheDataFolderAndTheLogsAreTheUsersAlone) {
    constexpr auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    Sandbox box;
    auto first = box.start_ready();
    ASSERT_EQ(stop(*first), 0);
    auto second = box.start_ready();  // the first run's log becomes the old log
    EXPECT_EQ(mode(box.data()), fs::perms::owner_all);
    EXPECT_EQ(mode(box.logs()), fs::perms::owner_all);
    EXPECT_EQ(mode(box.logs() / "launcher.log"), owner_only);
    EXPECT_EQ(mode(box.logs() / "launcher.old.log"), owner_only);
    EXPECT_EQ(stop(*second), 0);
}

// ---- single instance and wake-up ----

TEST(SingleInstance, SecondStartWakesTheRunningOneAndEnds) {
    Sandbox box;
    auto first = box.start_ready();
    const std::string log_before = box.log();
    auto second = box.start();
    ASSERT_EQ(second->wait(), 0);
    EXPECT_EQ(second->err(), kNotice);
    EXPECT_EQ(second->out(), "");
    EXPECT_TRUE(first->wait_for_output(kWoken, kGuard, false));
    EXPECT_TRUE(test::eventually([&] { return contains(box.log(), kWoken); }));
    // The second start touched no log file: the running one's log only grew.
    EXPECT_EQ(box.log().substr(0, log_before.size()), log_before);
    EXPECT_FALSE(fs::exists(box.logs() / "launcher.old.log"));
    EXPECT_EQ(stop(*first), 0);
}

// True once every thread of the process is stopped: SIGSTOP is delivered asynchronously, and under load a
// thread may still answer a wake-up for a moment after the signal was sent.
bool all_threads_stopped(int pid) {
    std::error_code ec;
    bool any = false;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::string stat = test::read_file(task.path() / "stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'T') return false;
        any = true;
    }
    return any;
}

TEST(SingleInstance, RunningInstanceThatDoesNotAnswerGetsTheNotice) {
    Sandbox box;
    auto first = box.start_ready();
    first->kill(SIGSTOP);
    ASSERT_TRUE(test::eventually([&] { return all_threads_stopped(first->pid()); }));
    auto second = box.start();
    auto code = second->wait();
    first->kill(SIGCONT);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(second->err(), kNotice + kNoAnswer);
    EXPECT_EQ(stop(*first), 0);
}

// Under a display the notice is a message box as well, found by its caption; the start ends once it is closed.
TEST(SingleInstance, RunningInstanceThatDoesNotAnswerIsAlsoToldInAMessageBox) {
    for (const char* tool : {"Xvfb", "xdotool"}) ASSERT_TRUE(test::find_program(tool)) << tool << " is not installed";
    test::XDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";
    auto x = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "DISPLAY=" + display.name()});
        return test::run(args, kGuard);
    };
    Sandbox box;
    auto first = box.start_ready();  // offscreen: its window is not on the display, only the box will be
    first->kill(SIGSTOP);
    ASSERT_TRUE(test::eventually([&] { return all_threads_stopped(first->pid()); }));

    auto second = box.start({}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}});
    std::string window;
    EXPECT_TRUE(test::eventually([&] {
        auto found = x({"xdotool", "search", "--onlyvisible", "--name", "^QuillMarsh Launcher$"});
        window = found.out.substr(0, found.out.find('\n'));
        return found.code == 0 && !window.empty();
    }, kGuard)) << "no box; the second start says: " << second->err();
    if (!window.empty()) {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(second->running()) << "the start waits until the box is closed";
        EXPECT_TRUE(contains(second->err(), kNotice + kNoAnswer)) << second->err();
        auto closed = x({"xdotool", "windowfocus", "--sync", window, "key", "Return"});
        EXPECT_EQ(closed.code, 0) << closed.err;
    }
    auto code = second->wait(kGuard);
    first->kill(SIGCONT);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(stop(*first), 0);
}

TEST(SingleInstance, StartAfterACrashRunsNormally) {
    Sandbox box;
    auto first = box.start_ready();
    ASSERT_EQ(stop(*first, SIGKILL), 128 + SIGKILL);
    auto second = box.start_ready();
    EXPECT_TRUE(contains(box.log(), kStarted));
    // The socket the crashed instance left behind was replaced: a third start reaches the second one.
    auto third = box.start();
    ASSERT_EQ(third->wait(), 0);
    EXPECT_EQ(third->err(), kNotice);
    EXPECT_TRUE(second->wait_for_output(kWoken, kGuard, false));
    EXPECT_EQ(stop(*second), 0);
}

TEST(SingleInstance, UpdatedStartTakesOverWhenTheOldOneEndsInTime) {
    Sandbox box;
    auto old_instance = box.start_ready();
    auto updated = box.start({"--updated"});
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(updated->running());
    // Killed, so that it ends within the restart's 5 s of attempts however loaded the machine is (an orderly end
    // there took up to 6.5 s).
    ASSERT_EQ(stop(*old_instance, SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(updated->wait_for_output(kReady, kGuard, false)) << updated->err();
    EXPECT_EQ(updated->err(), "");
    EXPECT_TRUE(contains(box.log(), kStarted));
    EXPECT_EQ(stop(*updated), 0);
}

// A restart after a swap or after a rollback waits for the process it replaces.
class RestartStart : public ::testing::TestWithParam<std::string> {};

TEST_P(RestartStart, GivesUpAfterItsAttempts) {
    Sandbox box;
    auto first = box.start_ready();
    auto begin = std::chrono::steady_clock::now();
    auto updated = box.start({GetParam()});
    ASSERT_EQ(updated->wait(), 0);
    auto waited = std::chrono::steady_clock::now() - begin;
    // 50 attempts with 49 pauses of 100 ms between them.
    EXPECT_GE(waited, 4900ms);
    EXPECT_EQ(updated->err(), kNotice);
    EXPECT_TRUE(first->wait_for_output(kWoken, kGuard, false));
    EXPECT_EQ(stop(*first), 0);
}

INSTANTIATE_TEST_SUITE_P(Options, RestartStart, ::testing::Values("--updated", "--rolled-back"),
                         [](const auto& info) { return info.param == "--updated" ? "updated" : "rolled_back"; });

// ---- the self-update's files at a start ----

// An install folder with the launcher copied in, and the files of a self-update beside it.
struct Install {
    explicit Install(const fs::path& folder, const fs::path& build = QM_LAUNCHER_EXE) : folder(folder) {
        fs::create_directories(folder);
        fs::copy_file(build, exe);
    }
    fs::path folder;
    fs::path exe = folder / "quillmarsh-launcher";
    fs::path candidate = folder / "quillmarsh-launcher.new";
    fs::path backup = folder / "quillmarsh-launcher.bak";
    fs::path marker = folder / "quillmarsh-launcher.update_in_progress";
    fs::path marker_temporary = folder / "quillmarsh-launcher.update_in_progress.tmp";
};

std::string health_answer(const fs::path& exe) { return test::run({exe.string(), "--healthcheck"}).out; }

// The ids of the processes started from that file (found by the path, never by a name).
std::vector<int> processes_of(const fs::path& exe) {
    std::vector<int> ids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code link_ec;
        if (fs::read_symlink(entry.path() / "exe", link_ec) == exe) ids.push_back(std::stoi(name));
    }
    return ids;
}

TEST(SelfUpdateFiles, ASecondStartOnlyHandsOffAndTouchesNone) {
    Sandbox box;
    Install install(box.home() / "install");
    // Leftovers of an older update, which the first instance's start-up clean-up removes on a thread of its own.
    // Once both are gone that thread is done, so it cannot take the files written below for its own leftovers.
    test::write_file(install.candidate, "stale");
    test::write_file(install.backup, "stale");
    auto first = box.start_ready({}, install.exe);
    ASSERT_TRUE(test::eventually([&] { return !fs::exists(install.candidate) && !fs::exists(install.backup); }, kGuard));
    // The running instance's update in progress: its candidate, and a swap under way.
    test::write_file(install.candidate, "downloaded");
    test::write_file(install.marker, "{}");
    test::write_file(install.backup, "the previous build");
    auto second = box.start({}, {}, install.exe.string());
    ASSERT_EQ(second->wait(), 0);
    EXPECT_EQ(second->err(), kNotice);
    std::this_thread::sleep_for(1s);  // room for a clean-up that must not have been started
    EXPECT_EQ(test::read_file(install.candidate), "downloaded");
    EXPECT_TRUE(fs::exists(install.marker));
    EXPECT_EQ(test::read_file(install.backup), "the previous build");
    EXPECT_EQ(stop(*first), 0);
}

TEST(SelfUpdateFiles, AnInterruptedSwapIsRolledBackAndTheRestoredBuildRestarted) {
    Sandbox box;
    // The new build at the path, killed before its commit; the old one kept as the backup.
    Install install(box.home() / "install", QM_OTHER_VERSION_EXE);
    fs::copy_file(QM_LAUNCHER_EXE, install.backup);
    test::write_file(install.marker, "{}");

    auto plain = box.start({}, {}, install.exe.string());
    ASSERT_EQ(plain->wait(), 0) << plain->err();
    EXPECT_FALSE(fs::exists(install.marker));
    EXPECT_FALSE(fs::exists(install.backup));
    EXPECT_EQ(health_answer(install.exe), kHealthAnswer);

    // The restored build runs on in its place, started with the rollback's option.
    std::vector<int> restored;
    ASSERT_TRUE(test::eventually([&] { return !(restored = processes_of(install.exe)).empty(); }));
    ASSERT_EQ(restored.size(), 1u);
    const std::string cmdline = test::read_file(fs::path("/proc") / std::to_string(restored[0]) / "cmdline");
    EXPECT_EQ(cmdline, install.exe.string() + std::string("\0--rolled-back\0", 15));
    EXPECT_TRUE(test::eventually([&] { return contains(box.log(), kStarted); }));
    ::kill(restored[0], SIGTERM);
    EXPECT_TRUE(test::eventually([&] { return processes_of(install.exe).empty(); }));
}

// ---- a swap killed at each of its steps ----

struct KillCase {
    std::string step;        // where the probe kills itself
    std::string version_at;  // the build the path holds once the plain start is over
    bool restarted;          // the new build was started before the kill: the plain start meets it running
    bool half_marker = false;  // killed with the marker's temporary file written and not yet renamed
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.step; }

class KilledSwap : public ::testing::TestWithParam<KillCase> {};

// After the kill the file at the path is started plainly, as a person would: whatever the moment, a launcher
// comes up, the path answers with the old or the new version and no marker is left.
TEST_P(KilledSwap, LeavesARunnableLauncher) {
    const auto& c = GetParam();
    Sandbox box;
    Install install(box.home() / "install");
    fs::copy_file(QM_OTHER_VERSION_EXE, install.candidate);
    const std::string md5 = test::run({"md5sum", install.candidate.string()}).out.substr(0, 32);

    test::Process::Options o;
    o.args = {QM_SWAP_PROBE_EXE, install.exe.string(), install.candidate.string(), md5, c.step};
    o.env = {{"APPDATA", box.appdata().string()}, {"XDG_RUNTIME_DIR", box.runtime().string()},
             {"HOME", box.home().string()}, {"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt}};
    Process probe(std::move(o));
    EXPECT_EQ(probe.wait(), 128 + SIGKILL) << "the probe was not killed: " << probe.err();
    ASSERT_EQ(fs::exists(install.marker_temporary), c.half_marker);

    const std::string started = "QuillMarsh Launcher v" + c.version_at + " started";
    // A person starts it again once the restarted build is up (it took the guard and closed the transaction).
    if (c.restarted) {
        ASSERT_TRUE(test::eventually([&] { return contains(box.log(), started); }, kGuard));
    }
    auto plain = box.start({}, {}, install.exe.string());
    if (c.restarted) {
        EXPECT_EQ(plain->wait(), 0);
        EXPECT_EQ(plain->err(), kNotice);
    }
    ASSERT_TRUE(test::eventually([&] { return contains(box.log(), started); }, kGuard)) << plain->err();
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(install.marker); }));
    EXPECT_FALSE(fs::exists(install.marker_temporary)) << "the start-up left the half-written marker";
    // A candidate that never moved in is a leftover like any other once the transaction is closed.
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(install.candidate); }, kGuard));
    EXPECT_EQ(health_answer(install.exe), "QUILLMARSH_HEALTHCHECK:" + c.version_at + "\n");
    // The launcher that came up holds the guard: one more start hands off to it.
    auto another = box.start({}, {}, install.exe.string());
    EXPECT_EQ(another->wait(), 0);
    EXPECT_EQ(another->err(), kNotice);

    for (int id : processes_of(install.exe)) ::kill(id, SIGTERM);
    EXPECT_TRUE(test::eventually([&] { return processes_of(install.exe).empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledSwap,
                         ::testing::Values(KillCase{"marker_temporary", "0.1.0", false, true},
                                           KillCase{"marker", "0.1.0", false}, KillCase{"backup", "0.1.0", false},
                                           KillCase{"replaced", "0.1.0", false},
                                           KillCase{"restarted", "9.8.7", true}),
                         [](const auto& info) { return info.param.step; });

class CloseSignal : public ::testing::TestWithParam<int> {};

TEST_P(CloseSignal, EndsTheLauncherAndReleasesTheGuard) {
    Sandbox box;
    auto first = box.start_ready();
    ASSERT_EQ(stop(*first, GetParam()), 0);
    EXPECT_FALSE(fs::exists(box.runtime() / "quillmarsh-launcher.sock"));
    auto next = box.start_ready();
    EXPECT_TRUE(next->running());
    EXPECT_EQ(stop(*next), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(SingleInstance, RefusesARuntimeFolderOpenToOthers) {
    Sandbox box;
    fs::permissions(box.runtime(), fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
    auto p = box.start_ready();
    EXPECT_TRUE(contains(p->out(), "XDG_RUNTIME_DIR is not usable for the single-instance lock"));
    EXPECT_FALSE(fs::exists(box.runtime() / "quillmarsh-launcher.lock"));
    // It fell back to a private folder in this user's cache folder, which nobody else can make first.
    EXPECT_TRUE(fs::exists(box.fallback() / "quillmarsh-launcher.sock"));
    EXPECT_EQ(fs::status(box.fallback()).permissions() & fs::perms::all, fs::perms::owner_all);
    // A second start with the same environment finds the first one there.
    auto second = box.start({}, {{"XDG_RUNTIME_DIR", std::nullopt}});
    ASSERT_EQ(second->wait(), 0);
    EXPECT_EQ(second->err(), kNotice);
    EXPECT_EQ(stop(*p), 0);
}

// A guard that cannot be made is an error that says why and ends the start with code 1: never the notice that
// the launcher already runs, which would send the user looking for a window that does not exist.
const std::string kNoGuard = "Failed to create single-instance mutex\n";

TEST(SingleInstance, ALockFileThatIsASymbolicLinkIsNotFollowed) {
    Sandbox box;
    const fs::path target = box.appdata() / "victim";
    test::write_file(target, "keep me");
    fs::create_symlink(target, box.runtime() / "quillmarsh-launcher.lock");
    auto p = box.start();
    ASSERT_EQ(p->wait(), 1);
    EXPECT_EQ(p->err(), kNoGuard + (box.runtime() / "quillmarsh-launcher.lock").string() + ": Too many levels of symbolic links\n");
    EXPECT_EQ(test::read_file(target), "keep me");
    EXPECT_FALSE(fs::exists(box.logs()));
}

// What stands where the fallback folder goes, made as root can make it: a file, folders open to others, a link
// to a private folder, a folder of another user.
struct SquattedCase {
    std::string name;
    std::function<void(const fs::path& at, const Sandbox& box)> make;
    std::string reason;  // after the folder's path
};
void PrintTo(const SquattedCase& c, std::ostream* os) { *os << c.name; }

class UnusableFallback : public ::testing::TestWithParam<SquattedCase> {};

TEST_P(UnusableFallback, IsAnErrorThatSaysSo) {
    Sandbox box;
    fs::create_directories(box.fallback().parent_path());
    GetParam().make(box.fallback(), box);
    auto p = box.start({}, {{"XDG_RUNTIME_DIR", std::nullopt}});
    ASSERT_EQ(p->wait(), 1) << p->err();
    EXPECT_EQ(p->err(), kNoGuard + box.fallback().string() + GetParam().reason + "\n");
    EXPECT_FALSE(fs::exists(box.logs()));
    EXPECT_FALSE(fs::exists(box.fallback() / "quillmarsh-launcher.lock"));
}

void private_folder(const fs::path& at, fs::perms extra) {
    fs::create_directory(at);
    fs::permissions(at, fs::perms::owner_all | extra, fs::perm_options::replace);
}

INSTANTIATE_TEST_SUITE_P(
    Squatted, UnusableFallback,
    ::testing::Values(
        SquattedCase{"a_file", [](const fs::path& at, const Sandbox&) { test::write_file(at, ""); }, " is not a folder"},
        SquattedCase{"open_to_others", [](const fs::path& at, const Sandbox&) { private_folder(at, fs::perms::others_all); },
                     " is open to other users"},
        SquattedCase{"open_to_the_group", [](const fs::path& at, const Sandbox&) { private_folder(at, fs::perms::group_read | fs::perms::group_exec); },
                     " is open to other users"},
        SquattedCase{"a_link_to_a_private_folder",
                     [](const fs::path& at, const Sandbox& box) {
                         private_folder(box.home() / "elsewhere", fs::perms::none);
                         fs::create_directory_symlink(box.home() / "elsewhere", at);
                     },
                     " is not a folder"},
        SquattedCase{"another_users_folder",
                     [](const fs::path& at, const Sandbox&) {
                         private_folder(at, fs::perms::none);
                         ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0) << "the tests run as root";
                     },
                     " belongs to another user"}),
    [](const auto& info) { return info.param.name; });

// ---- fatal errors ----

struct FatalCase {
    std::string mode;
    std::string text;  // a pattern for the whole panic text
};
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.mode; }

class FatalError : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalError, LeavesThePanicLogAndTheSameTextAtTheEndOfTheLog) {
    Sandbox box;
    test::write_file(box.logs() / "launcher_panic.log", "QuillMarsh Launcher PANIC: an older one\n");
    auto p = box.start({}, {{"QM_PROBE_FAILURE", GetParam().mode}, {"QM_PROBE_MESSAGE", "forced fatal error"}},
                       QM_PROBE_EXE);
    auto code = p->wait();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    const std::string panic = test::read_file(box.logs() / "launcher_panic.log");
    EXPECT_TRUE(std::regex_match(panic, std::regex(GetParam().text))) << panic;
    const std::string log = box.log();
    EXPECT_TRUE(ends_with(log, panic)) << log;
    EXPECT_LT(log.find("probe record before the failure"), log.size() - panic.size());
    EXPECT_TRUE(contains(p->err(), panic + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Probe, FatalError,
    ::testing::Values(FatalCase{"panic", R"(QuillMarsh Launcher PANIC: \S*/failing_app\.cpp:\d+: forced fatal error\n)"},
                      FatalCase{"throw", R"(QuillMarsh Launcher PANIC: uncaught exception: forced fatal error\n)"},
                      FatalCase{"thread_throw", R"(QuillMarsh Launcher PANIC: uncaught exception: forced fatal error\n)"}),
    [](const auto& info) { return info.param.mode; });

TEST(FatalError, AFailedRunEndsWithTheErrorLine) {
    Sandbox box;
    auto p = box.start({}, {{"QM_PROBE_FAILURE", "error"}, {"QM_PROBE_MESSAGE", "window could not be created"}},
                       QM_PROBE_EXE);
    ASSERT_EQ(p->wait(), 1);
    EXPECT_TRUE(ends_with(p->err(), "Error: window could not be created\n")) << p->err();
    EXPECT_FALSE(fs::exists(box.logs() / "launcher_panic.log"));
    // The guard is gone with the process: the next start runs.
    auto next = box.start_ready();
    EXPECT_EQ(stop(*next), 0);
}


// ---- the whole self-update between two real builds ----

std::string md5_of_file(const fs::path& file) { return test::run({"md5sum", file.string()}).out.substr(0, 32); }

constexpr const char* kPublishedPath = "/dl/quillmarsh-launcher";
constexpr const char* kWindowsPath = "/dl/quillmarsh-launcher.exe";

// The back end of a sandbox (its settings file names it) that publishes one launcher build for download, with
// minimal catalogue and news answers.
class UpdateServer {
public:
    explicit UpdateServer(const Sandbox& box) {
        fs::create_directories(box.data());
        fs::permissions(box.data(), fs::perms::owner_all, fs::perm_options::replace);
        test::write_file(box.data() / "config.toml", "api_base_url = \"" + server.url("/api") + "\"\n");
    }

    // `file` served under the Linux address with this entity tag; `linux_url` replaces the address when given.
    void publish(const fs::path& file, const std::string& etag, std::optional<std::string> linux_url = {}) {
        const std::string downloads = R"({"code":200,"message":"ok","data":{"windowsUrl":")" + server.url(kWindowsPath) +
                                      R"(","linuxUrl":")" + linux_url.value_or(server.url(kPublishedPath)) + R"("}})";
        test::Route published;
        published.path = kPublishedPath;
        published.prefix = true;  // the check's cache-busting query follows
        published.headers = {{"ETag", etag}};
        published.body_file = file;
        server.set_routes({test::Route::answer("GET", "/api/catalog/launcher-downloads", 200, downloads),
                           test::Route::answer("GET", "/api/catalog/servers", 200, R"({"code":200,"message":"ok","data":[]})"),
                           test::Route{.method = "GET", .path = "/api/news", .prefix = true,
                                       .body = R"({"code":200,"message":"ok","data":{"items":[],"total":0}})"},
                           published});
    }
    std::size_t requests_to(std::string_view path, std::string_view method = "*") const {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == path && (method == "*" || r.method == method);
        return n;
    }

    test::HttpsServer server;
};

std::string quoted(const std::string& tag) { return "\"" + tag + "\""; }

TEST(SelfUpdateEndToEnd, TheOldBuildInstallsTheNewOneAndRestartsIntoIt) {
    Sandbox box;
    UpdateServer net(box);
    net.publish(QM_OTHER_VERSION_EXE, quoted(md5_of_file(QM_OTHER_VERSION_EXE)));
    Install install(box.home() / "install");

    auto old = box.start({}, {}, install.exe.string());
    ASSERT_EQ(old->wait(180s), 0) << old->err() << box.log();
    EXPECT_EQ(health_answer(install.exe), "QUILLMARSH_HEALTHCHECK:9.8.7\n");

    std::vector<int> running;
    ASSERT_TRUE(test::eventually([&] { return !(running = processes_of(install.exe)).empty(); }, kGuard));
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(test::read_file(fs::path("/proc") / std::to_string(running[0]) / "cmdline"),
              install.exe.string() + std::string("\0--updated\0", 11));
    EXPECT_TRUE(test::eventually([&] { return contains(box.log(), "QuillMarsh Launcher v9.8.7 started"); }, kGuard))
        << box.log();
    EXPECT_TRUE(contains(box.old_log(), "The new launcher runs; this one ends")) << box.old_log();
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(install.marker); }));
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(install.backup) && !fs::exists(install.candidate); }, kGuard));
    EXPECT_EQ(net.requests_to(kWindowsPath), 0u);

    ::kill(running[0], SIGTERM);
    EXPECT_TRUE(test::eventually([&] { return processes_of(install.exe).empty(); }));
}

// The mean difference of the two pictures' channels over a rectangle of both, from 0 to 255.
double mean_difference(const QImage& a, const QImage& b, const QRect& area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * area.width() * area.height());
}

// On a display of the test, the new build the old one restarted into greets the player with the
// update-installed notice: its card's badge row is the one the screens' golden image shows (the version line
// and the countdown below it differ, so the comparison stops above them). The screenshot is left in the test's
// working folder to be looked at.
TEST(SelfUpdateEndToEnd, TheNewBuildShowsTheUpdateInstalledNotice) {
    for (const char* tool : {"Xvfb", "xwininfo", "/usr/bin/python3"})
        ASSERT_TRUE(test::find_program(tool) || fs::exists(tool)) << tool << " is not installed (scripts/setup)";
    test::XDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";
    Sandbox box;
    UpdateServer net(box);
    net.publish(QM_OTHER_VERSION_EXE, quoted(md5_of_file(QM_OTHER_VERSION_EXE)));
    Install install(box.home() / "install");

    // The notice counts down 5 s, which a loaded machine spends before its first frame: the test's build shows it
    // for 255 s instead (the old build's environment passes to the build it restarts into).
    auto old = box.start({}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}, {"QUILLMARSH_TEST_NOTICE_SECONDS", "255"}},
                         install.exe.string());
    ASSERT_EQ(old->wait(180s), 0) << old->err() << box.log();
    ASSERT_TRUE(test::eventually([&] { return contains(box.log(), "QuillMarsh Launcher v9.8.7 started"); }, kGuard))
        << box.log();

    std::string window;
    ASSERT_TRUE(test::eventually([&] {
        auto info = test::run({"xwininfo", "-display", display.name(), "-name", "QuillMarsh Launcher"});
        std::smatch id;
        if (!std::regex_search(info.out, id, std::regex("Window id: (0x[0-9a-f]+)")) ||
            info.out.find("Map State: IsViewable") == std::string::npos)
            return false;
        window = id[1];
        return true;
    }, kGuard)) << "the new build showed no window";
    const fs::path shot = fs::current_path() / "update_installed_notice.png";
    std::cout << "screenshot: " << shot.string() << std::endl;
    auto screenshot = [&] {
        Process shooter({.args = {"/usr/bin/python3", std::string(QM_SOURCE_DIR) + "/tests/ui/data/x11.py", "shot",
                                  window, shot.string()},
                         .env = {{"DISPLAY", display.name()}}});
        EXPECT_EQ(shooter.wait(kGuard), 0) << shooter.err();
        return QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
    };
    const QImage golden =
        QImage(QString::fromStdString(std::string(QM_SOURCE_DIR) + "/tests/app/views/data/updated_notice.png"))
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(golden.size(), QSize(1280, 720));
    // The card's frame and its badge ("ОБНОВЛЕНИЕ УСПЕШНО"), where the sign-in screen alone shows the sky; shot
    // again until the first frames are drawn (the window can be black for many seconds under load).
    const QRect badge(470, 340, 340, 34);
    double difference = 255;
    EXPECT_TRUE(test::eventually([&] {
        const QImage seen = screenshot();
        difference = seen.size() == golden.size() ? mean_difference(seen, golden, badge) : 255;
        return difference < 8.0;
    }, kGuard)) << "no update-installed notice in " << shot.string() << ": mean difference " << difference;

    for (int id : processes_of(install.exe)) ::kill(id, SIGTERM);
    EXPECT_TRUE(test::eventually([&] { return processes_of(install.exe).empty(); }));
}

struct FailingCandidateCase {
    std::string name;
    // The published file, made in `dir`; nothing for the new build itself.
    std::function<std::optional<fs::path>(const fs::path& dir)> make;
    bool wrong_tag;     // the tag names another file's digest
    std::string toast;  // the start of the error toast's text
};
void PrintTo(const FailingCandidateCase& c, std::ostream* os) { *os << c.name; }

fs::path script(const fs::path& dir, const std::string& text) {
    const fs::path file = dir / "published";
    test::write_file(file, "#!/bin/sh\n" + text);
    return file;
}

class FailingCandidate : public ::testing::TestWithParam<FailingCandidateCase> {};

// The old build keeps running unchanged with the error toast, and no file of the self-update is left.
TEST_P(FailingCandidate, LeavesTheOldBuildRunningAndUnchanged) {
    const auto& c = GetParam();
    Sandbox box;
    test::TempDir published_dir;
    const fs::path published = c.make(published_dir.path()).value_or(QM_OTHER_VERSION_EXE);
    UpdateServer net(box);
    net.publish(published, quoted(c.wrong_tag ? std::string("0123456789abcdef0123456789abcdef") : md5_of_file(published)));
    Install install(box.home() / "install");

    auto old = box.start({}, {}, install.exe.string());
    ASSERT_TRUE(test::eventually([&] { return contains(box.log(), c.toast); }, 90s)) << box.log();
    EXPECT_TRUE(old->running());
    EXPECT_EQ(health_answer(install.exe), kHealthAnswer);
    EXPECT_EQ(fs::file_size(install.exe), fs::file_size(QM_LAUNCHER_EXE));
    EXPECT_FALSE(fs::exists(install.candidate));
    EXPECT_FALSE(fs::exists(install.marker));
    EXPECT_FALSE(fs::exists(install.backup));
    EXPECT_EQ(stop(*old), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, FailingCandidate,
    ::testing::Values(
        FailingCandidateCase{"wrong_answer", [](const fs::path& d) { return script(d, "echo hello\n"); }, false,
                             "Сбой проверки новой версии: Проверка новой версии не удалась"},
        FailingCandidateCase{"exit_code_1",
                             [](const fs::path& d) { return script(d, "echo QUILLMARSH_HEALTHCHECK:9.8.7\nexit 1\n"); },
                             false, "Сбой проверки новой версии: Проверка новой версии не удалась"},
        FailingCandidateCase{"hang_killed_at_the_limit", [](const fs::path& d) { return script(d, "sleep 600\n"); },
                             false, "Сбой проверки новой версии: Проверка новой версии не удалась"},
        FailingCandidateCase{"truncated",
                             [](const fs::path& d) {
                                 const fs::path file = d / "published";
                                 test::write_file(file, test::read_file(QM_OTHER_VERSION_EXE).substr(0, 4 << 20));
                                 return file;
                             },
                             false, "Сбой проверки новой версии: Проверка новой версии не удалась"},
        FailingCandidateCase{"digest_mismatch", [](const fs::path&) { return std::optional<fs::path>(); }, true,
                             "Ошибка загрузки обновления: Контрольная сумма файла не совпадает"}),
    [](const auto& info) { return info.param.name; });

struct NoDownloadCase {
    std::string name;
    std::optional<std::string> etag;       // the published file's own digest when absent
    std::optional<std::string> linux_url;  // the published file's address when absent
};
void PrintTo(const NoDownloadCase& c, std::ostream* os) { *os << c.name; }

class NoDownload : public ::testing::TestWithParam<NoDownloadCase> {};

TEST_P(NoDownload, StartsNoneAndNeverFetchesTheWindowsBuild) {
    const auto& c = GetParam();
    Sandbox box;
    UpdateServer net(box);
    net.publish(QM_OTHER_VERSION_EXE, c.etag.value_or(quoted(md5_of_file(QM_OTHER_VERSION_EXE))), c.linux_url);
    Install install(box.home() / "install");

    auto old = box.start({}, {}, install.exe.string());
    ASSERT_TRUE(test::eventually([&] { return net.requests_to("/api/catalog/launcher-downloads") > 0; }, kGuard));
    std::this_thread::sleep_for(3s);  // room for a download that must not start
    EXPECT_EQ(net.requests_to(kPublishedPath, "GET"), 0u);
    EXPECT_EQ(net.requests_to(kWindowsPath), 0u);
    EXPECT_FALSE(fs::exists(install.candidate));
    EXPECT_TRUE(old->running());
    EXPECT_EQ(stop(*old), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NoDownload,
    ::testing::Values(NoDownloadCase{"non_md5_etag", "\"5d41402abc4b2a76-b9719d911017c592\"", std::nullopt},
                      NoDownloadCase{"plain_http_to_another_host", std::nullopt,
                                     "http://updates.quillmarsh.invalid/dl/quillmarsh-launcher"},
                      NoDownloadCase{"empty_linux_url", std::nullopt, ""}),
    [](const auto& info) { return info.param.name; });

// The process that holds the sandbox's single-instance guard (a flock on its lock file), as /proc/locks names
// it ("1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF", the device numbers in hex).
std::optional<int> guard_holder(const Sandbox& box) {
    struct stat lock {};
    if (::stat((box.runtime() / "quillmarsh-launcher.lock").c_str(), &lock) != 0) return std::nullopt;
    const std::string file = fmt::format("{:02x}:{:02x}:{}", major(lock.st_dev), minor(lock.st_dev), lock.st_ino);
    std::istringstream locks(test::read_file("/proc/locks"));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, where;
        if (words >> number >> kind >> mode >> access >> pid >> where && kind == "FLOCK" && where == file)
            return std::stoi(pid);
    }
    return std::nullopt;
}

// Waits until a file of that name appears in the folder (created or renamed into it).
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~FolderWatch() { ::close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool wait_for(const std::string& name, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        alignas(inotify_event) char buffer[4096];
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && name == e->name) return true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return false;
    }

private:
    int fd_;
};

// The shipped old build, SIGKILLed at a random moment of its own swap (the marker's appearance starts the
// clock), and then started plainly as a person would: every run ends with a runnable launcher.
TEST(SelfUpdateEndToEnd, KilledAtARandomMomentOfItsSwapItLeavesARunnableLauncher) {
    constexpr int kRuns = 12;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    const std::string new_md5 = md5_of_file(QM_OTHER_VERSION_EXE);
    std::map<std::string, int> outcomes;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + " of seed " + std::to_string(seed));
        Sandbox box;
        UpdateServer net(box);
        net.publish(QM_OTHER_VERSION_EXE, quoted(new_md5));
        Install install(box.home() / "install");
        FolderWatch watch(install.folder);

        auto old = box.start({}, {}, install.exe.string());
        ASSERT_TRUE(watch.wait_for(install.marker.filename().string(), 180s)) << box.log();
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        old->kill(SIGKILL);
        ASSERT_TRUE(old->wait());
        // A new build that the old one started before the kill is now this process's (its parent is gone). A
        // person starts the launcher again once it is up: when it holds the guard, or has ended.
        const auto restarted = test::strays();
        ASSERT_LE(restarted.size(), 1u);
        if (!restarted.empty()) {
            EXPECT_TRUE(test::eventually([&] {
                return guard_holder(box) == restarted[0] || test::process_gone(restarted[0]);
            }, kGuard)) << box.log();
        }

        auto plain = box.start({}, {}, install.exe.string());
        // The launcher that stays: the guard's holder once past the start's recovery (a plain start that finds the
        // swap half done puts the old build back, restarts it with "--rolled-back" and ends).
        std::optional<int> holder;
        EXPECT_TRUE(test::eventually([&] {
            holder = guard_holder(box);
            return holder && (*holder != plain->pid() || contains(plain->out(), "QuillMarsh Launcher v"));
        }, kGuard)) << box.log();
        EXPECT_TRUE(test::eventually([&] { return !fs::exists(install.marker); }, kGuard));
        std::string answer;
        EXPECT_TRUE(test::eventually([&] {
            answer = health_answer(install.exe);
            return answer == kHealthAnswer || answer == "QUILLMARSH_HEALTHCHECK:9.8.7\n";
        }, kGuard));
        EXPECT_TRUE(test::eventually([&] { return !processes_of(install.exe).empty(); }, kGuard));
        // The launcher that came up holds the guard: one more start hands off to it (once it listens for
        // wake-ups, a moment after it took the guard; until then a start is told that it does not answer).
        std::unique_ptr<Process> another;
        EXPECT_TRUE(test::eventually([&] {
            another = box.start({}, {}, install.exe.string());
            return another->wait(kGuard) == 0 && another->err() == kNotice;
        }, kGuard)) << box.log() << (another ? another->err() : "");
        ++outcomes[answer];
        std::cout << "run " << run << ": " << answer << std::flush;

        another.reset();
        plain.reset();
        test::end_strays();
        EXPECT_TRUE(test::eventually([&] { return processes_of(install.exe).empty(); }, kGuard));
    }
    std::string figure;
    for (const auto& [answer, n] : outcomes) figure += std::to_string(n) + " x " + answer;
    std::cout << kRuns << " random kill runs, runnable afterwards:\n" << figure;
}

}  // namespace
}  // namespace qm
