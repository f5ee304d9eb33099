// The health check against real programs: small scripts that answer wrongly, fail, hang or flood their error
// output, and the real launcher (whole and truncated).
#include <gtest/gtest.h>

#include <ostream>

#include "common/md5.hpp"
#include "support/support.hpp"
#include "updater/healthcheck.hpp"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The shebang and the owner's execute bit let the file be started directly, like the real binary
// it stands for.
fs::path executable_script(const fs::path& path, std::string_view body) {
    test::write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Dereferences the result unchecked, so the file must exist and be readable.
std::string md5_of_file(const fs::path& p) { return *calculate_file_md5(p); }

struct CandidateCase {
    const char* name;
    const char* script;
    bool passes;
};
void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class HealthCheck : public testing::TestWithParam<CandidateCase> {};

TEST_P(HealthCheck, PassesOnlyTheTokenWithExitCodeZero) {
    const auto& c = GetParam();
    test::TempDir dir;
    auto candidate = executable_script(dir / "quillmarsh-launcher.new", c.script);
    const auto start = Clock::now();
    // The limit is far below the 60 s the hanging script sleeps, and the 10 s bound below leaves
    // room for a slow machine while still telling a stopped hang from one that was waited out.
    auto checked = smoke_test_binary(candidate, md5_of_file(candidate), {.limit = std::chrono::milliseconds(1500)});
    // A hang ends at the limit, with the whole group: a grandchild holding the pipes would keep it waiting.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(bool(checked), c.passes);
    if (!c.passes) {
        EXPECT_EQ(checked.error(), UpdateError::health_check_failed());
    }
    EXPECT_EQ(fs::exists(candidate), c.passes);  // a candidate that fails is deleted
}

// The flood is 1 MiB, more than a pipe holds by default, so a check that did not drain the error
// output would block the script before it prints the token. The script with cat gets past that
// line only if its standard input is at its end. The token with exit code one shows that the right
// text alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Scripts, HealthCheck,
    testing::Values(
        CandidateCase{"token", "echo QUILLMARSH_HEALTHCHECK:0.1.1", true},
        CandidateCase{"token_after_a_flood_on_standard_error",
                      "head -c 1048576 /dev/zero | tr '\\0' e >&2\necho QUILLMARSH_HEALTHCHECK:0.1.1", true},
        CandidateCase{"token_on_standard_input_is_not_waited_for", "cat\necho QUILLMARSH_HEALTHCHECK:0.1.1", true},
        CandidateCase{"wrong_answer", "echo QUILLMARSH_HEALTH", false},
        CandidateCase{"token_with_exit_code_one", "echo QUILLMARSH_HEALTHCHECK:0.1.1\nexit 1", false},
        CandidateCase{"ended_by_a_signal", "kill -9 $$", false},
        CandidateCase{"hang_with_a_grandchild", "sleep 60 &\nsleep 60", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HealthCheckOfTheLauncher, TheRealBuildAnswersWithItsVersion) {
    test::TempDir dir;
    const fs::path candidate = dir / "quillmarsh-launcher.new";
    // Works on a copy because a failed check deletes its candidate; copy_file also carries over
    // the permissions, so the copy can be run.
    fs::copy_file(QM_OTHER_VERSION_EXE, candidate);
    EXPECT_TRUE(smoke_test_binary(candidate, md5_of_file(candidate)));
    EXPECT_TRUE(fs::exists(candidate));
}

TEST(HealthCheckOfTheLauncher, ATruncatedBuildFails) {
    test::TempDir dir;
    const fs::path candidate = dir / "quillmarsh-launcher.new";
    // Its first mebibyte: the program's code breaks off (cutting only the debugging data at the end would not).
    std::string whole = test::read_file(QM_LAUNCHER_EXE);
    test::write_file(candidate, std::string_view(whole).substr(0, 1024 * 1024));
    fs::permissions(candidate, fs::perms::owner_all);
    // The digest is taken after the cut, so it matches the file and the failure has to come from
    // running it.
    auto checked = smoke_test_binary(candidate, md5_of_file(candidate));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), UpdateError::health_check_failed());
}

TEST(HealthCheckOfTheLauncher, ACandidateThatChangedAfterItsDownloadIsNeverRun) {
    test::TempDir dir;
    // Would leave a trace if it ran.
    auto candidate = executable_script(dir / "quillmarsh-launcher.new", "touch \"$0.ran\"\necho QUILLMARSH_HEALTHCHECK:1");
    // Taken before the file changes. The altered script would still print a token and exit with
    // zero, so only the comparison of digests can reject it, and the missing .ran file shows that
    // this happened before a start.
    const std::string verified = md5_of_file(candidate);
    test::write_file(candidate, test::read_file(candidate) + "# changed\n");
    auto checked = smoke_test_binary(candidate, verified);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), UpdateError::Kind::ChecksumMismatch);
    EXPECT_FALSE(fs::exists(candidate));
    EXPECT_FALSE(fs::exists(dir / "quillmarsh-launcher.new.ran"));
}

TEST(HealthCheckOfTheLauncher, AMissingCandidateFailsAsAStartFailure) {
    test::TempDir dir;
    // With no file there is nothing to compare the digest with; the result must be the general
    // failure, not a checksum mismatch.
    auto checked = smoke_test_binary(dir / "absent", "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), UpdateError::health_check_failed());
}

}  // namespace
}  // namespace qm::updater
