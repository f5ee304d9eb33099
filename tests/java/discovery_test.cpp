// Java discovery and the version check, against stub runtimes (scripts that print a chosen version, hang or
// fail) and the JDK installed on the machine.
#include "java/discovery.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstdlib>
#include <sstream>

#include "common/log.hpp"
#include "common/text.hpp"
#include "support/support.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// ---- the version line ------------------------------------------------------------------------------------

struct MajorCase {
    std::string name;
    std::string text;
    std::optional<std::uint32_t> major;
};
void PrintTo(const MajorCase& c, std::ostream* os) { *os << c.name; }

class ParseMajor : public ::testing::TestWithParam<MajorCase> {};
TEST_P(ParseMajor, ReadsTheFirstUsableVersionLine) {
    EXPECT_EQ(java::parse_java_major_version(GetParam().text), GetParam().major);
}
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseMajor,
    ::testing::Values(
        MajorCase{"modern", "openjdk version \"17.0.2\" 2022-01-18\nOpenJDK Runtime Environment\n", 17},
        MajorCase{"java8", "java version \"1.8.0_392\"\r\n", 8},
        MajorCase{"java7_reads_its_head", "java version \"1.7.0_80\"\n", 1},
        MajorCase{"bare_major", "openjdk version \"21\" 2023-09-19\n", 21},
        MajorCase{"plus_sign", "openjdk version \"+11.0.1\"\n", 11},
        MajorCase{"unquoted_then_quoted", "openjdk version 17\nopenjdk version \"11.0.2\"\n", 11},
        MajorCase{"ea_head_skipped", "openjdk version \"9-ea\"\nopenjdk version \"10.0.1\"\n", 10},
        MajorCase{"one_quote_only", "openjdk version \"17\n", std::nullopt},
        MajorCase{"capital_word_not_taken", "Java Version \"17.0.1\"\n", std::nullopt},
        MajorCase{"too_large", "openjdk version \"4294967296\"\n", std::nullopt},
        MajorCase{"largest", "openjdk version \"4294967295.1\"\n", 4294967295u},
        MajorCase{"lone_sign", "openjdk version \"+\"\n", std::nullopt},
        MajorCase{"nothing", "", std::nullopt}));

// ---- finding the executable -------------------------------------------------------------------------------

struct FindCase {
    std::string name;
    std::vector<std::string> files;  // created below the runtime folder
    std::vector<std::string> dirs;   // created as folders
    std::optional<std::string> found;  // relative to the runtime folder
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindExecutable : public ::testing::TestWithParam<FindCase> {};
TEST_P(FindExecutable, TriesBinThenTheFolderThenOneLevelDown) {
    TempDir dir;
    const auto runtime = dir / "java" / "17";
    fs::create_directories(runtime);
    for (const auto& f : GetParam().files) test::write_file(runtime / f, "#!/bin/sh\n");
    for (const auto& d : GetParam().dirs) fs::create_directories(runtime / d);
    auto found = java::find_java_executable(runtime);
    if (GetParam().found) {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, runtime / *GetParam().found);
    } else {
        EXPECT_FALSE(found.has_value()) << *found;
    }
}
INSTANTIATE_TEST_SUITE_P(
    Layouts, FindExecutable,
    ::testing::Values(FindCase{"bin_first", {"bin/java", "java"}, {}, "bin/java"},
                      FindCase{"top_level", {"java", "lib/modules"}, {}, "java"},
                      FindCase{"one_sub_folder", {"jdk-17.0.2/bin/java", "jdk-17.0.2/lib/modules"}, {}, "jdk-17.0.2/bin/java"},
                      FindCase{"two_levels_down_not_searched", {"a/b/bin/java"}, {}, std::nullopt},
                      FindCase{"a_folder_named_java_is_not_it", {}, {"bin/java"}, std::nullopt},
                      FindCase{"windows_names_not_taken_here", {"bin/java.exe", "bin/javaw.exe"}, {}, std::nullopt},
                      FindCase{"empty", {}, {}, std::nullopt}));

TEST(FindExecutable, MissingFolderGivesNothingAndLinksAreFollowed) {
    TempDir dir;
    EXPECT_FALSE(java::find_java_executable(dir / "java" / "8").has_value());
    test::write_file(dir / "real" / "java", "#!/bin/sh\n");
    fs::create_directories(dir / "rt" / "bin");
    fs::create_symlink(dir / "real" / "java", dir / "rt" / "bin" / "java");
    EXPECT_EQ(java::find_java_executable(dir / "rt"), dir / "rt" / "bin" / "java");
}

TEST(LocalJavaDir, IsTheMajorVersionBelowJava) {
    EXPECT_EQ(java::local_java_dir("/games/qm", 21), fs::path("/games/qm/java/21"));
}

// ---- the version check on stub runtimes --------------------------------------------------------------------

// A stub runtime: `bin/java` is a shell script with the given body.
fs::path make_stub(const TempDir& dir, const std::string& body) {
    auto exe = dir / "rt" / "bin" / "java";
    test::write_file(exe, "#!/bin/sh\n" + body + "\n");
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return exe;
}

using test::LogCapture;

struct CheckCase {
    std::string name;
    std::string body;      // the stub's script
    std::uint32_t wanted;  // major version asked for
    bool version_ok;       // verify_java_executable_version
    bool runs;             // verify_java_executable
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class VersionCheck : public ::testing::TestWithParam<CheckCase> {};
TEST_P(VersionCheck, AcceptsOnlyAStartingRuntimeOfTheWantedMajor) {
    TempDir dir;
    auto exe = make_stub(dir, GetParam().body);
    EXPECT_EQ(java::verify_java_executable_version(exe, GetParam().wanted), GetParam().version_ok);
    EXPECT_EQ(java::verify_java_executable(exe), GetParam().runs);
}
INSTANTIATE_TEST_SUITE_P(
    Stubs, VersionCheck,
    ::testing::Values(
        CheckCase{"version_found", "echo 'openjdk version \"17.0.9\" 2023-10-17' >&2", 17, true, true},
        CheckCase{"version_on_stdout", "echo 'openjdk version \"21.0.1\"'", 21, true, true},
        CheckCase{"stderr_wins_over_stdout", "echo 'openjdk version \"8\"'; echo 'openjdk version \"17\"' >&2", 17, true, true},
        CheckCase{"wrong_major", "echo 'openjdk version \"11.0.2\"' >&2", 17, false, true},
        CheckCase{"java8_naming", "echo 'java version \"1.8.0_392\"' >&2", 8, true, true},
        CheckCase{"no_readable_version_exit_0", "echo 'some runtime'", 17, true, true},
        // A runtime that cannot start complains on standard error and exits non-zero: refused.
        CheckCase{"cannot_start", "echo 'Error: could not find libjvm.so' >&2; exit 1", 17, false, false},
        CheckCase{"right_version_but_failing", "echo 'openjdk version \"17.0.9\"' >&2; exit 3", 17, false, false},
        CheckCase{"silent_failure", "exit 1", 17, false, false},
        CheckCase{"killed_by_signal", "kill -9 $$", 17, false, false}));

TEST(VersionCheck, MissingOrNotExecutableGivesNothingWithoutALogLine) {
    TempDir dir;
    LogCapture logs;
    EXPECT_FALSE(java::run_java_version_command(dir / "none" / "java").has_value());
    test::write_file(dir / "plain", "not a program");
    EXPECT_FALSE(java::verify_java_executable_version(dir / "plain", 17));
    EXPECT_EQ(logs.text(), "");
}

TEST(VersionCheck, HangingRuntimeIsKilledAndReapedAfterTheLimit) {
    TempDir dir;
    auto pid_file = dir / "pid";
    // A child of its own keeps the pipes open too: the whole group has to go.
    auto exe = make_stub(dir, "echo $$ > '" + pid_file.string() + "'; sleep 300 & exec sleep 300");
    LogCapture logs;
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(java::verify_java_executable(exe));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_LT(took, std::chrono::seconds(9));
    auto pid = std::string(text::trim(test::read_file(pid_file)));
    // Reaped, not a zombie: the process entry is gone.
    EXPECT_FALSE(fs::exists("/proc/" + pid)) << "pid " << pid;
    const std::string warning = "Превышен таймаут проверки 'java -version' (5 сек) для " + exe.string();
    EXPECT_NE(logs.text().find(warning), std::string::npos) << logs.text();
}

TEST(VersionCheck, JavaOptionVariablesDoNotReachTheCommand) {
    TempDir dir;
    auto exe = make_stub(dir, "env");
    ::setenv("_JAVA_OPTIONS", "-Xmx1m", 1);
    ::setenv("JAVA_TOOL_OPTIONS", "-Dx=1", 1);
    ::setenv("JAVA_OPTIONS", "-Dy=2", 1);
    ::setenv("QM_KEPT_VARIABLE", "kept", 1);
    auto output = java::run_java_version_command(exe);
    ::unsetenv("_JAVA_OPTIONS");
    ::unsetenv("JAVA_TOOL_OPTIONS");
    ::unsetenv("JAVA_OPTIONS");
    ::unsetenv("QM_KEPT_VARIABLE");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->status, 0);
    EXPECT_EQ(output->out.find("JAVA_OPTIONS"), std::string::npos) << output->out;
    EXPECT_EQ(output->out.find("JAVA_TOOL_OPTIONS"), std::string::npos);
    EXPECT_NE(output->out.find("QM_KEPT_VARIABLE=kept"), std::string::npos);
}

// ---- the real JDK ----------------------------------------------------------------------------------------------

TEST(VersionCheck, InstalledJdk17) {
    auto exe = fs::canonical("/usr/bin/java");
    auto output = java::run_java_version_command(exe);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->status, 0);
    EXPECT_NE(output->err.find("version \"17"), std::string::npos) << output->err;
    EXPECT_TRUE(java::verify_java_executable_version(exe, 17));
    EXPECT_FALSE(java::verify_java_executable_version(exe, 21));
}

}  // namespace
}  // namespace qm
