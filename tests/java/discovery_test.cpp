// Java discovery and the version check, against stub runtimes (scripts that print a chosen version, hang or
// fail; on Windows the Java stand-in told to do the same) and the JDK installed on the machine.
#include "java/discovery.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstdlib>
#include <sstream>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "support/env_guard.hpp"
#include "support/support.hpp"
#include "support/log_capture.hpp"
#ifdef _WIN32
#include "java/standin/standin.hpp"
#endif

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
#ifdef _WIN32
    // The windowless launcher first, then the console one, in each place.
    ::testing::Values(FindCase{"javaw_first", {"bin/java.exe", "bin/javaw.exe"}, {}, "bin/javaw.exe"},
                      FindCase{"console_launcher_alone", {"bin/java.exe"}, {}, "bin/java.exe"},
                      FindCase{"bin_first", {"bin/java.exe", "javaw.exe"}, {}, "bin/java.exe"},
                      FindCase{"top_level", {"javaw.exe", "lib/modules"}, {}, "javaw.exe"},
                      FindCase{"one_sub_folder", {"jdk-17.0.2/bin/javaw.exe", "jdk-17.0.2/lib/modules"}, {},
                               "jdk-17.0.2/bin/javaw.exe"},
                      FindCase{"two_levels_down_not_searched", {"a/b/bin/java.exe"}, {}, std::nullopt},
                      FindCase{"a_folder_named_java_exe_is_not_it", {}, {"bin/java.exe"}, std::nullopt},
                      FindCase{"posix_name_not_taken_here", {"bin/java"}, {}, std::nullopt},
                      FindCase{"empty", {}, {}, std::nullopt}));
#else
    ::testing::Values(FindCase{"bin_first", {"bin/java", "java"}, {}, "bin/java"},
                      FindCase{"top_level", {"java", "lib/modules"}, {}, "java"},
                      FindCase{"one_sub_folder", {"jdk-17.0.2/bin/java", "jdk-17.0.2/lib/modules"}, {}, "jdk-17.0.2/bin/java"},
                      FindCase{"two_levels_down_not_searched", {"a/b/bin/java"}, {}, std::nullopt},
                      FindCase{"a_folder_named_java_is_not_it", {}, {"bin/java"}, std::nullopt},
                      FindCase{"windows_names_not_taken_here", {"bin/java.exe", "bin/javaw.exe"}, {}, std::nullopt},
                      FindCase{"empty", {}, {}, std::nullopt}));
#endif

TEST(FindExecutable, MissingFolderGivesNothingAndLinksAreFollowed) {
    TempDir dir;
    EXPECT_FALSE(java::find_java_executable(dir / "java" / "8").has_value());
#ifndef _WIN32  // no links with mingw's std::filesystem
    test::write_file(dir / "real" / "java", "#!/bin/sh\n");
    fs::create_directories(dir / "rt" / "bin");
    fs::create_symlink(dir / "real" / "java", dir / "rt" / "bin" / "java");
    EXPECT_EQ(java::find_java_executable(dir / "rt"), dir / "rt" / "bin" / "java");
#endif
}

TEST(LocalJavaDir, IsTheMajorVersionBelowJava) {
    EXPECT_EQ(java::local_java_dir("/games/qm", 21), fs::path("/games/qm/java/21"));
}

// ---- the version check on stub runtimes --------------------------------------------------------------------

// What a stub runtime does when asked its version: a line on each stream (none when empty), then the exit code;
// kKilled: it ends by a signal instead.
struct Stub {
    std::string out;
    std::string err;
    int exit = 0;
    std::vector<std::string> env;  // variables it prints as NAME=value on standard output
};
constexpr int kKilled = -9;

#ifdef _WIN32
// The Java stand-in as `bin/java.exe`, told what to print.
fs::path make_stub(const TempDir& dir, const Stub& stub, bool hang = false) {
    std::string config;
    if (!stub.out.empty()) config += "out " + stub.out + "\n";
    if (!stub.err.empty()) config += "err " + stub.err + "\n";
    config += "exit " + std::to_string(stub.exit) + "\n";
    for (const auto& name : stub.env) config += "env " + name + "\n";
    if (hang) config += "hang\n";
    return test::make_java_standin(dir / "rt" / "bin" / "java.exe", config);
}
#else
// A stub runtime: `bin/java` is a shell script with the given body.
fs::path make_stub(const TempDir& dir, const std::string& body) {
    auto exe = dir / "rt" / "bin" / "java";
    test::write_file(exe, "#!/bin/sh\n" + body + "\n");
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return exe;
}
fs::path make_stub(const TempDir& dir, const Stub& stub) {
    std::string body;
    if (!stub.out.empty()) body += "echo '" + stub.out + "'; ";
    if (!stub.err.empty()) body += "echo '" + stub.err + "' >&2; ";
    if (!stub.env.empty()) body += "env; ";
    body += stub.exit == kKilled ? "kill -9 $$" : "exit " + std::to_string(stub.exit);
    return make_stub(dir, body);
}
#endif

using test::LogCapture;

struct CheckCase {
    std::string name;
    Stub stub;
    std::uint32_t wanted;  // major version asked for
    bool version_ok;       // verify_java_executable_version
    bool runs;             // verify_java_executable
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class VersionCheck : public ::testing::TestWithParam<CheckCase> {};
TEST_P(VersionCheck, AcceptsOnlyAStartingRuntimeOfTheWantedMajor) {
    TempDir dir;
    auto exe = make_stub(dir, GetParam().stub);
    EXPECT_EQ(java::verify_java_executable_version(exe, GetParam().wanted), GetParam().version_ok);
    EXPECT_EQ(java::verify_java_executable(exe), GetParam().runs);
}
INSTANTIATE_TEST_SUITE_P(
    Stubs, VersionCheck,
    ::testing::Values(
        CheckCase{"version_found", {"", "openjdk version \"17.0.9\" 2023-10-17"}, 17, true, true},
        CheckCase{"version_on_stdout", {"openjdk version \"21.0.1\"", ""}, 21, true, true},
        CheckCase{"stderr_wins_over_stdout", {"openjdk version \"8\"", "openjdk version \"17\""}, 17, true, true},
        CheckCase{"wrong_major", {"", "openjdk version \"11.0.2\""}, 17, false, true},
        CheckCase{"java8_naming", {"", "java version \"1.8.0_392\""}, 8, true, true},
        CheckCase{"no_readable_version_exit_0", {"some runtime", ""}, 17, true, true},
        // A runtime that cannot start complains on standard error and exits non-zero: refused.
        CheckCase{"cannot_start", {"", "Error: could not find libjvm.so", 1}, 17, false, false},
        CheckCase{"right_version_but_failing", {"", "openjdk version \"17.0.9\"", 3}, 17, false, false},
        CheckCase{"silent_failure", {"", "", 1}, 17, false, false}
#ifndef _WIN32  // signals are POSIX's
        , CheckCase{"killed_by_signal", {"", "", kKilled}, 17, false, false}
#endif
        ));

TEST(VersionCheck, MissingOrNotExecutableGivesNothingWithoutALogLine) {
    TempDir dir;
    LogCapture logs;
    EXPECT_FALSE(java::run_java_version_command(dir / "none" / "java").has_value());
    test::write_file(dir / "plain", "not a program");
    EXPECT_FALSE(java::verify_java_executable_version(dir / "plain", 17));
    EXPECT_EQ(logs.text(), "");
}

// A runtime that hangs on its version check: the check fails after its limit of 5 seconds and says so.
void expect_given_up_after_the_limit(const fs::path& exe) {
    LogCapture logs;
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(java::verify_java_executable(exe));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_LT(took, std::chrono::seconds(9));
    const std::string warning = "Превышен таймаут проверки 'java -version' (5 сек) для " + paths::to_utf8(exe);
    EXPECT_NE(logs.text().find(warning), std::string::npos) << logs.text();
}

#ifdef _WIN32
TEST(VersionCheck, HangingRuntimeIsKilledAfterTheLimitWithWhatItStarted) {
    TempDir dir;
    // A child of its own keeps the pipes open too: the whole job has to go.
    auto exe = make_stub(dir, Stub{"", "openjdk version \"17.0.9\""}, true);
    expect_given_up_after_the_limit(exe);
    std::istringstream pids(test::read_file(exe.parent_path() / "pids"));
    unsigned long runtime = 0, child = 0;
    pids >> runtime >> child;
    ASSERT_NE(runtime, 0u);
    ASSERT_NE(child, 0u);
    EXPECT_TRUE(test::eventually([&] { return test::process_ended(runtime) && test::process_ended(child); }));
}

// The windowless launcher cannot be asked: its console sibling answers for it when there is one.
TEST(VersionCheck, TheConsoleLauncherAnswersForTheWindowlessOne) {
    TempDir dir;
    const auto bin = dir / "rt" / "bin";
    const auto javaw = test::make_java_standin(bin / "javaw.exe", "err openjdk version \"11.0.2\"\n");
    test::write_file(bin / "standin-javaw.txt", "err openjdk version \"11.0.2\"\n");
    EXPECT_TRUE(java::verify_java_executable_version(javaw, 11)) << "alone, it answers itself";
    test::make_java_standin(bin / "java.exe", "err openjdk version \"17.0.9\"\n");
    EXPECT_EQ(java::find_java_executable(dir / "rt"), javaw);
    EXPECT_TRUE(java::verify_java_executable_version(javaw, 17));
    EXPECT_FALSE(java::verify_java_executable_version(javaw, 11));
}

// A runtime below a Cyrillic user folder starts and answers.
TEST(VersionCheck, RuntimeBelowACyrillicFolder) {
    TempDir dir;
    const auto exe = test::make_java_standin(dir / paths::from_utf8("Жора") / "java" / "17" / "bin" / "java.exe",
                                             "err openjdk version \"17.0.9\"\n");
    EXPECT_EQ(java::find_java_executable(dir / paths::from_utf8("Жора") / "java" / "17"), exe);
    EXPECT_TRUE(java::verify_java_executable_version(exe, 17));
}
#else
TEST(VersionCheck, HangingRuntimeIsKilledAndReapedAfterTheLimit) {
    TempDir dir;
    auto pid_file = dir / "pid";
    // A child of its own keeps the pipes open too: the whole group has to go.
    auto exe = make_stub(dir, "echo $$ > '" + pid_file.string() + "'; sleep 300 & exec sleep 300");
    expect_given_up_after_the_limit(exe);
    auto pid = std::string(text::trim(test::read_file(pid_file)));
    // Reaped, not a zombie: the process entry is gone.
    EXPECT_FALSE(fs::exists("/proc/" + pid)) << "pid " << pid;
}

#endif

TEST(VersionCheck, JavaOptionVariablesDoNotReachTheCommand) {
    TempDir dir;
    auto exe = make_stub(dir, Stub{.env = {"_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS", "JAVA_OPTIONS", "QM_KEPT_VARIABLE"}});
    std::optional<java::VersionOutput> output;
    {
        test::EnvGuard env({{"_JAVA_OPTIONS", "-Xmx1m"}, {"JAVA_TOOL_OPTIONS", "-Dx=1"}, {"JAVA_OPTIONS", "-Dy=2"},
                            {"QM_KEPT_VARIABLE", "kept"}});
        output = java::run_java_version_command(exe);
    }
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->status, 0);
    EXPECT_EQ(output->out.find("JAVA_OPTIONS"), std::string::npos) << output->out;
    EXPECT_EQ(output->out.find("JAVA_TOOL_OPTIONS"), std::string::npos);
    EXPECT_NE(output->out.find("QM_KEPT_VARIABLE=kept"), std::string::npos);
}

// ---- the real JDK ----------------------------------------------------------------------------------------------
#ifndef _WIN32  // no JVM runs under Wine
TEST(VersionCheck, InstalledJdk17) {
    auto exe = fs::canonical("/usr/bin/java");
    auto output = java::run_java_version_command(exe);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->status, 0);
    EXPECT_NE(output->err.find("version \"17"), std::string::npos) << output->err;
    EXPECT_TRUE(java::verify_java_executable_version(exe, 17));
    EXPECT_FALSE(java::verify_java_executable_version(exe, 21));
}
#endif

}  // namespace
}  // namespace qm
