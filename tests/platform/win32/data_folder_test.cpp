// A player whose Windows user name is not ASCII: the data folder named by APPDATA or USERPROFILE is used as
// the system names it, and the launcher's files land in it.
#include <gtest/gtest.h>

#include <ostream>

#include "fixture.hpp"
#include "main/data_dir.hpp"
#include "platform/durable_file.hpp"
#include "platform/known_folders.hpp"
#include "platform/platform.hpp"
#include "platform/private_file.hpp"
#include "support/env_guard.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

// One way of naming the data folder: which variable is set, to what, and where the folder is then
// expected. Both paths are relative to the profile folder, because the temporary folder is known
// only once the test runs.
struct FolderCase {
    const char* name;
    const char* variable;  // set to <temp>/users/Жора/<below>
    fs::path below;
    fs::path data_folder;  // below <temp>/users/Жора
};
// GoogleTest finds this by argument-dependent lookup and shows the case by name in its messages
// instead of dumping the struct's bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
class CyrillicProfile : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CyrillicProfile, GivesAWorkingDataFolder) {
    test::TempDir dir;
    const fs::path profile = dir / "users" / L"Жора";
    const auto& c = GetParam();
    // Both variables start out unset, so the real profile of whoever runs the tests cannot decide
    // the result; the next line then gives a value to the case's own one.
    std::map<std::string, std::optional<std::string>> vars{{"APPDATA", std::nullopt}, {"USERPROFILE", std::nullopt}};
    vars[c.variable] = test::utf8(profile / c.below);
    test::EnvGuard env(vars);
    const fs::path root = config::default_root_dir();
    EXPECT_EQ(root, profile / c.data_folder);

    // These calls return an error code, so false means success. Making "logs" also makes its
    // parent, the root that settings.toml goes into below.
    ASSERT_FALSE(platform::create_private_folders(root / "logs"));
    std::FILE* log = platform::open_private_file(root / "logs" / "launcher.log");
    ASSERT_NE(log, nullptr);
    std::fputs("started\n", log);
    std::fclose(log);
    ASSERT_FALSE(platform::replace_file_synced(root / "settings.toml", root / ".settings.tmp", "memory_mb = 2048\n"));

    // Looked up by the system's own UTF-16 names.
    const std::wstring expected = (profile / c.data_folder).native();
    EXPECT_NE(::GetFileAttributesW((expected + L"\\logs\\launcher.log").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(test::read_file(profile / c.data_folder / "settings.toml"), "memory_mb = 2048\n");
}

// With APPDATA the folder sits directly below the value; with USERPROFILE, "AppData/Roaming" is
// added first. Both cases therefore end at the same users/Жора/AppData/Roaming/.quillmarsh.
INSTANTIATE_TEST_SUITE_P(
    Environment, CyrillicProfile,
    ::testing::Values(FolderCase{"appdata", "APPDATA", fs::path("AppData") / "Roaming",
                                 fs::path("AppData") / "Roaming" / ".quillmarsh"},
                      FolderCase{"userprofile", "USERPROFILE", fs::path(), fs::path("AppData") / "Roaming" / ".quillmarsh"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataFolder, WithoutTheVariablesIsRelative) {
    test::EnvGuard env({{"APPDATA", std::nullopt}, {"USERPROFILE", std::nullopt}});
    EXPECT_EQ(config::default_root_dir(), fs::path(".quillmarsh"));
}

TEST(KnownFolders, AreTheShellsAbsoluteFolders) {
    for (auto folder : {platform::roaming_app_data_dir(), platform::local_app_data_dir(), platform::user_cache_dir()}) {
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->is_absolute()) << test::utf8(*folder);
        EXPECT_TRUE(fs::is_directory(*folder)) << test::utf8(*folder);
    }
    // Compares two optionals; the loop's assertions have already ruled out that either is empty.
    EXPECT_NE(platform::roaming_app_data_dir(), platform::local_app_data_dir());
}

// "~" in a typed game folder names the profile folder, the one that the session's USERPROFILE names too.
TEST(KnownFolders, HomeIsTheProfileFolder) {
    wchar_t profile[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    // The call returns 0 for an unset variable and, when the buffer is too small, the size needed
    // including the terminator: a value of 300 characters gives 301. Only between these limits is
    // n the length of the text in the buffer.
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    const auto home = platform::home_dir();
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->is_absolute()) << test::utf8(*home);
    EXPECT_TRUE(fs::is_directory(*home)) << test::utf8(*home);
    EXPECT_EQ(*home, fs::path(std::wstring(profile, n)));
}

// A variable set to nothing must stay distinct from one that is not set: the first reads as an
// empty string, the second as no value.
TEST(Environment, ReadsUnsetEmptyAndNonAsciiValues) {
    test::EnvGuard env({{"QM_TEST_EMPTY", ""}, {"QM_TEST_NAME", "Жора"}, {"QM_TEST_UNSET", std::nullopt}});
    EXPECT_EQ(platform::env("QM_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(platform::env("QM_TEST_NAME"), std::optional<std::string>("Жора"));
    EXPECT_EQ(platform::env("QM_TEST_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace qm
