// The peers that the test support starts never outlive the test process: a stand-in test process starts one
// of each (the object store and its strict front, the HTTPS back end, Xvfb, a child of a thread that ended) and
// is ended the ways a test process ends without its destructors (a time-out's SIGKILL, a crash, Ctrl+C).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/support.hpp"
#include "support/tiny_game.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

struct Ending {
    std::string name;
    int signal;
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

// "pid <peer> <pid>" lines of the holder, by pid.
std::map<long, std::string> peers_of(const std::string& out) {
    std::map<long, std::string> peers;
    std::istringstream lines(out);
    for (std::string word, peer; lines >> word;) {
        long pid = 0;
        if (word == "pid" && lines >> peer >> pid) peers[pid] = peer;
    }
    return peers;
}

class PeerLifetime : public ::testing::TestWithParam<Ending> {};

TEST_P(PeerLifetime, EveryPeerEndsWithTheProcessThatStartedIt) {
    test::Process holder({.args = {QM_PEER_HOLDER}});
    ASSERT_TRUE(holder.wait_for_output("ready", 60s, false)) << holder.out() << holder.err();
    const auto peers = peers_of(holder.out());
    std::map<std::string, int> kinds;
    for (const auto& [pid, peer] : peers) ++kinds[peer];
    ASSERT_EQ(kinds, (std::map<std::string, int>{{"https", 1}, {"s3", 2}, {"sleeper", 1}, {"xvfb", 1}}))
        << holder.out();
    for (const auto& [pid, peer] : peers) ASSERT_FALSE(test::process_gone(pid)) << peer << " " << pid << " is not running";

    holder.kill(GetParam().signal);
    ASSERT_TRUE(holder.wait(60s)) << "the holder did not end";
    for (const auto& [pid, peer] : peers)
        EXPECT_TRUE(test::eventually([pid = pid] { return test::process_gone(pid); }, 10s))
            << peer << " " << pid << " outlived the process that started it";
}

INSTANTIATE_TEST_SUITE_P(Endings, PeerLifetime,
                         ::testing::Values(Ending{"killed", SIGKILL}, Ending{"crashed", SIGSEGV},
                                           Ending{"interrupted", SIGINT}),
                         [](const auto& info) { return info.param.name; });

struct StrayCase {
    std::string test;  // of the stand-in
    int exit_code;
};
void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.test; }

class StrayLifetime : public ::testing::TestWithParam<StrayCase> {};

// A program that a test's program started and left behind (its parent ended: nobody's child but the test
// process's) is ended with the test, whether the test passed or failed.
TEST_P(StrayLifetime, EndsWithTheTestThatLeftIt) {
    test::Process holder({.args = {QM_STRAY_HOLDER, "--gtest_filter=" + GetParam().test}});
    const auto code = holder.wait(120s);
    ASSERT_TRUE(code) << "the stand-in did not end: " << holder.out();
    EXPECT_EQ(*code, GetParam().exit_code) << holder.out() << holder.err();
    std::smatch stray;
    const std::string out = holder.out();
    ASSERT_TRUE(std::regex_search(out, stray, std::regex("stray (\\d+)"))) << out;
    const long pid = std::stol(stray[1]);
    EXPECT_TRUE(test::process_gone(pid)) << "the stray " << pid << " outlived its test";
    // Named by its id (its command line may still be the shell's or setsid's when it is ended).
    EXPECT_NE(holder.err().find("left " + std::string(stray[1]) + " "), std::string::npos) << holder.err();
    if (!test::process_gone(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, StrayLifetime,
                         ::testing::Values(StrayCase{"Strays.LeftByAPassingTest", 0},
                                           StrayCase{"Strays.LeftByAFailingTest", 1}),
                         [](const auto& info) { return info.param.exit_code == 0 ? "passed" : "failed"; });

}  // namespace
}  // namespace qm
