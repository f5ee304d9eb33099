// The tests' main: GoogleTest's, with this process a subreaper, and what a test's programs left behind ended
// as the test ends, passed or failed (a launcher restarted by the launcher under test is nobody's child but
// this process's once its parent has ended).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/support.hpp"

namespace {

class StrayGuard final : public ::testing::EmptyTestEventListener {
public:
    // Strays that were there before the test (a suite's own) are left to the end of the program.
    void OnTestStart(const ::testing::TestInfo&) override { before_ = qm::test::strays(); }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        report(std::string(test.test_suite_name()) + "." + test.name(), qm::test::end_strays(before_));
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { report("the test program", qm::test::end_strays()); }

private:
    static void report(const std::string& who, const std::vector<std::string>& ended) {
        for (const auto& stray : ended) std::fprintf(stderr, "[ STRAY    ] %s left %s; ended\n", who.c_str(), stray.c_str());
        std::fflush(stderr);
    }
    std::vector<int> before_;
};

}  // namespace

int main(int argc, char** argv) {
    qm::test::become_subreaper();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StrayGuard);
    return RUN_ALL_TESTS();
}
