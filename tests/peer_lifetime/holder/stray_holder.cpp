// A test program stand-in whose tests leave a stray behind, as a launcher that restarts itself does: a shell
// starts a program in a session of its own and ends, so that the program's parent is gone. Each test prints
// "stray <pid>"; `Strays.LeftByAFailingTest` then fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

#include "support/support.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

// The stray's id, once its starter has ended.
int leave_a_stray() {
    test::TempDir dir;
    const std::string pid_file = (dir / "stray.pid").string();
    auto started = test::run({"/bin/sh", "-c", "setsid sleep 600 </dev/null >/dev/null 2>&1 & echo $! > '" + pid_file + "'"});
    EXPECT_EQ(started.code, 0) << started.err;
    const int pid = std::stoi(test::read_file(pid_file));
    std::cout << "stray " << pid << std::endl;
    return pid;
}

TEST(Strays, LeftByAPassingTest) {
    const int pid = leave_a_stray();
    // Its parent gone, it was handed to this process.
    EXPECT_TRUE(test::eventually([&] {
        const auto strays = test::strays();
        return std::find(strays.begin(), strays.end(), pid) != strays.end();
    }, 60s));
}

TEST(Strays, LeftByAFailingTest) {
    leave_a_stray();
    FAIL() << "as it should";
}

}  // namespace
}  // namespace qm
