// Child processes of the platform layer: arguments, environment edits, working folder, captured output, kill.
// POSIX programs (sh, env, /proc): the Win32 side has its own in tests/platform/win32.
#ifndef _WIN32
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

struct Ran {
    platform::ProcessExit exit;
    std::string out;
    std::string err;
};

Ran run_to_end(platform::ProcessOptions options) {
    options.capture_stdout = true;
    options.capture_stderr = true;
    auto child = platform::ChildProcess::spawn(options);
    EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error());
    if (!child.ok()) return {};
    auto out = child->take_stdout();
    auto err_pipe = child->take_stderr();
    auto texts = platform::read_to_end(out, err_pipe);
    auto exit = child->wait();
    EXPECT_TRUE(texts.ok() && exit.ok());
    return {*exit, texts->first, texts->second};
}

TEST(ChildProcess, ArgumentsWorkingFolderAndBothPipes) {
    test::TempDir dir;
    auto ran = run_to_end({"/bin/sh", {"-c", "pwd; echo \"$1|$2\" >&2; exit 7", "sh", "two words", "*"}, {}, {}, dir.path()});
    EXPECT_EQ(ran.exit, (platform::ProcessExit{7, 0}));
    EXPECT_EQ(ran.out, fs::canonical(dir.path()).string() + "\n");
    EXPECT_EQ(ran.err, "two words|*\n");  // no shell between us and the program: nothing is expanded
}

TEST(ChildProcess, EnvironmentRemovalsAndOverrides) {
    ::setenv("QM_PROC_GONE", "1", 1);
    ::setenv("QM_PROC_KEPT", "kept", 1);
    ::setenv("QM_PROC_SET", "old", 1);
    platform::ProcessOptions o{"/usr/bin/env", {}, {"QM_PROC_GONE", "QM_PROC_SET"}, {{"QM_PROC_SET", "new"}, {"QM_PROC_ADDED", "a=b"}}};
    auto ran = run_to_end(o);
    for (auto name : {"QM_PROC_GONE", "QM_PROC_KEPT", "QM_PROC_SET"}) ::unsetenv(name);
    EXPECT_EQ(ran.out.find("QM_PROC_GONE"), std::string::npos);
    EXPECT_NE(ran.out.find("QM_PROC_KEPT=kept\n"), std::string::npos);
    EXPECT_NE(ran.out.find("QM_PROC_SET=new\n"), std::string::npos);
    EXPECT_EQ(ran.out.find("QM_PROC_SET=old"), std::string::npos);
    EXPECT_NE(ran.out.find("QM_PROC_ADDED=a=b\n"), std::string::npos);
}

TEST(ChildProcess, InheritsNoDescriptorOfOursBeyondTheStandardThree) {
    test::TempDir dir;
    test::write_file(dir / "open.log", "x");
    // A file held open the way a log or a download is, without close-on-exec, at a number of its own.
    int fd = ::open((dir / "open.log").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 57), 57);
    auto ran = run_to_end({"/bin/sh", {"-c", "if [ -e /proc/$$/fd/57 ]; then echo inherited; else echo clean; fi"}});
    ::close(57);
    ::close(fd);
    EXPECT_EQ(ran.out, "clean\n");
}

TEST(ChildProcess, LargeOutputOnBothPipesDoesNotStall) {
    // Far more than a pipe holds, on both at once: reading one to its end first would block the child.
    auto ran = run_to_end({"/bin/sh", {"-c", "head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; head -c 1000000 /dev/zero"}});
    EXPECT_TRUE(ran.exit.success());
    EXPECT_EQ(ran.out.size(), 4000000u);
    EXPECT_EQ(ran.err.size(), 2000000u);
}

TEST(ChildProcess, MissingProgramFailsToStart) {
    test::TempDir dir;
    EXPECT_FALSE(platform::ChildProcess::spawn({dir / "nothing"}).ok());
    test::write_file(dir / "plain", "data");
    EXPECT_FALSE(platform::ChildProcess::spawn({dir / "plain"}).ok());
}

TEST(ChildProcess, KillEndsTheWholeGroupAndWaitReaps) {
    test::TempDir dir;
    auto pids = dir / "pids";
    platform::ProcessOptions o{"/bin/sh", {"-c", "sleep 300 & echo $! > '" + pids.string() + "'; exec sleep 300"}};
    o.own_process_group = true;
    auto child = platform::ChildProcess::spawn(o);
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(test::eventually([&] { return fs::exists(pids) && test::read_file(pids).size() > 1; }));
    auto grandchild = std::to_string(std::stol(test::read_file(pids)));
    EXPECT_FALSE(child->try_wait().has_value());
    child->kill();
    auto exit = child->wait();
    ASSERT_TRUE(exit.ok());
    EXPECT_EQ(exit->signal, 9);
    EXPECT_EQ(child->wait()->signal, 9);  // answered again, not waited for twice
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(child->id())));
    // The grandchild was killed with the group. Its reaper is init, or this test program, a subreaper that reaps
    // what its tests leave only after each test: gone or dead is the same here.
    const auto ended = [&] {
        const std::string stat = fs::exists("/proc/" + grandchild) ? test::read_file("/proc/" + grandchild + "/stat") : "";
        const auto close = stat.rfind(") ");
        return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
    };
    EXPECT_TRUE(test::eventually(ended));
    child->kill();  // after the reap: no effect
}

}  // namespace
}  // namespace qm
#endif
