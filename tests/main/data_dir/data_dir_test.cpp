/*
 * Checks how the launcher's folders follow from environment variables: the current root folder,
 * and the pair of legacy folders for settings and data. Each test first puts the relevant
 * variables into a known state through a guard, then asks for the folders, so the guard must
 * outlive the calls. The root folder has a result for every environment, relative if need be,
 * while the legacy pair can be absent. The legacy checks differ by platform: known folders on
 * Windows, HOME and the XDG variables elsewhere.
 */
#include "main/data_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "common/paths.hpp"
#include "platform/known_folders.hpp"
#include "support/env_guard.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

using Env = std::map<std::string, std::optional<std::string>>;

// The variables that decide the folders: every one is removed unless the case sets it.
Env folder_vars(const Env& env) {
    Env all{{"APPDATA", std::nullopt}, {"USERPROFILE", std::nullopt}, {"HOME", std::nullopt},
            {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
    // The case's own values overwrite the removals, so nothing set on the machine running the
    // tests can decide the outcome.
    for (const auto& [name, value] : env) all[name] = value;
    return all;
}

// Unset and empty are printed differently because the tables give them different results.
void print_env(const Env& env, std::ostream* os) {
    for (const auto& [k, v] : env) *os << k << "=" << (v ? "\"" + *v + "\"" : "<unset>") << " ";
}

struct RootCase {
    std::string name;
    Env env;
    std::string root;  // UTF-8
};
void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.name << ": ";
    print_env(c.env, os);
}

class DefaultRootDir : public ::testing::TestWithParam<RootCase> {};

// The root is compared once as a path and once as UTF-8 text with the separators unified, so a
// wrong encoding would show in readable form.
TEST_P(DefaultRootDir, FollowsTheEnvironmentOrder) {
    test::EnvGuard guard(folder_vars(GetParam().env));
    const auto root = config::default_root_dir();
    EXPECT_EQ(root, paths::from_utf8(GetParam().root));
    EXPECT_EQ(paths::forward_slashes(paths::to_utf8(root)), paths::forward_slashes(GetParam().root));
}

// APPDATA is asked first, then USERPROFILE, then HOME outside Windows. A variable that is set but
// empty still ends the search: an empty APPDATA gives the relative ".quillmarsh" although
// USERPROFILE is set, and an empty USERPROFILE gives "AppData/Roaming/.quillmarsh".
INSTANTIATE_TEST_SUITE_P(
    Environment, DefaultRootDir,
    ::testing::Values(
        RootCase{"appdata", {{"APPDATA", "/r/appdata"}, {"USERPROFILE", "/r/profile"}, {"HOME", "/r/home"}},
                 "/r/appdata/.quillmarsh"},
        RootCase{"profile", {{"USERPROFILE", "/r/profile"}, {"HOME", "/r/home"}},
                 "/r/profile/AppData/Roaming/.quillmarsh"},
#ifdef _WIN32
        // HOME is no folder of Windows: without APPDATA and USERPROFILE the folder is the working folder's.
        RootCase{"home_is_not_looked_at", {{"HOME", "/r/home"}}, ".quillmarsh"},
        RootCase{"cyrillic_profile", {{"USERPROFILE", "C:\\Users\\Жора"}}, "C:\\Users\\Жора/AppData/Roaming/.quillmarsh"},
#else
        RootCase{"home", {{"HOME", "/r/home"}}, "/r/home/.quillmarsh"},
#endif
        RootCase{"nothing", {}, ".quillmarsh"},
        RootCase{"empty_appdata_wins", {{"APPDATA", ""}, {"USERPROFILE", "/r/profile"}, {"HOME", "/r/home"}},
                 ".quillmarsh"},
        RootCase{"empty_profile_wins", {{"USERPROFILE", ""}, {"HOME", "/r/home"}}, "AppData/Roaming/.quillmarsh"},
        RootCase{"empty_home", {{"HOME", ""}}, ".quillmarsh"},
        RootCase{"non_ascii", {{"APPDATA", "/r/Пользователь"}}, "/r/Пользователь/.quillmarsh"},
        RootCase{"cyrillic_appdata", {{"APPDATA", "C:\\Users\\Жора\\AppData\\Roaming"}},
                 "C:\\Users\\Жора\\AppData\\Roaming/.quillmarsh"}),
    [](const auto& info) { return info.param.name; });

// The second guard names only APPDATA and leaves the other variables as the first one set them. A
// result cached by the first call would still say "/first".
TEST(DefaultRootDir, ReadsTheEnvironmentAnewOnEveryCall) {
    test::EnvGuard guard(folder_vars(Env{{"APPDATA", "/first"}}));
    EXPECT_EQ(config::default_root_dir(), fs::path("/first/.quillmarsh"));
    test::EnvGuard second(Env{{"APPDATA", "/second"}});
    EXPECT_EQ(config::default_root_dir(), fs::path("/second/.quillmarsh"));
}

// The project takes two nested folder levels, placed between the base folder and the final
// "config" or "data".
const fs::path kProject = fs::path("QuillMarsh") / "QuillMarsh Launcher";

#ifdef _WIN32
// On Windows the legacy folders are the known folders of the application data, whatever HOME and the XDG
// variables say.
TEST(ProjectDirs, AreBelowTheKnownApplicationDataFolders) {
    // These values are decoys: if any of them were consulted, the folders would land below C:\h or
    // C:\x instead of the known folders.
    test::EnvGuard guard(folder_vars({{"HOME", "C:\\h"}, {"XDG_CONFIG_HOME", "C:\\x\\cfg"}, {"XDG_DATA_HOME", "C:\\x\\data"}}));
    auto roaming = platform::roaming_app_data_dir();
    auto local = platform::local_app_data_dir();
    ASSERT_TRUE(roaming && local);
    EXPECT_TRUE(roaming->is_absolute()) << paths::to_utf8(*roaming);
    auto dirs = config::project_dirs();
    ASSERT_TRUE(dirs.has_value());
    // Settings belong to the roaming folder and data to the local one, so swapping the two would
    // fail here.
    EXPECT_EQ(dirs->config_dir, *roaming / kProject / "config");
    EXPECT_EQ(dirs->data_dir, *local / kProject / "data");
}
#else
// One environment and the legacy folders it leads to; an empty optional means that no pair can be
// named.
struct ProjectCase {
    std::string name;
    Env env;
    std::optional<config::ProjectDirs> dirs;
};
void PrintTo(const ProjectCase& c, std::ostream* os) {
    *os << c.name << ": ";
    print_env(c.env, os);
}

class ProjectDirsTable : public ::testing::TestWithParam<ProjectCase> {};

TEST_P(ProjectDirsTable, NamesTheLegacyFolders) {
    test::EnvGuard guard(folder_vars(GetParam().env));
    auto dirs = config::project_dirs();
    // This must stop the test on a mismatch, since the lines below dereference both optionals.
    // When both are empty there is nothing more to compare.
    ASSERT_EQ(dirs.has_value(), GetParam().dirs.has_value());
    if (!dirs) return;
    EXPECT_EQ(dirs->config_dir, GetParam().dirs->config_dir);
    EXPECT_EQ(dirs->data_dir, GetParam().dirs->data_dir);
}

// An XDG variable counts only when it holds an absolute path; "rel" and the empty value fall back
// to the folders below HOME. The pair is all or nothing: with XDG_CONFIG_HOME alone the data
// folder has no base, so even the known settings folder is withheld. A relative HOME counts as
// none.
INSTANTIATE_TEST_SUITE_P(
    Environment, ProjectDirsTable,
    ::testing::Values(
        ProjectCase{"home_only",
                    {{"HOME", "/h"}},
                    config::ProjectDirs{"/h/.config" / kProject / "config", "/h/.local/share" / kProject / "data"}},
        ProjectCase{"xdg_wins",
                    {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x/cfg"}, {"XDG_DATA_HOME", "/x/data"}},
                    config::ProjectDirs{"/x/cfg" / kProject / "config", "/x/data" / kProject / "data"}},
        ProjectCase{"relative_xdg_ignored",
                    {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", ""}},
                    config::ProjectDirs{"/h/.config" / kProject / "config", "/h/.local/share" / kProject / "data"}},
        ProjectCase{"xdg_without_home",
                    {{"XDG_CONFIG_HOME", "/x/cfg"}, {"XDG_DATA_HOME", "/x/data"}},
                    config::ProjectDirs{"/x/cfg" / kProject / "config", "/x/data" / kProject / "data"}},
        ProjectCase{"no_home", {}, std::nullopt},
        ProjectCase{"one_folder_unresolved", {{"XDG_CONFIG_HOME", "/x/cfg"}}, std::nullopt},
        ProjectCase{"relative_home", {{"HOME", "rel"}}, std::nullopt},
        ProjectCase{"appdata_does_not_count", {{"APPDATA", "/r/appdata"}}, std::nullopt}),
    [](const auto& info) { return info.param.name; });
#endif

}  // namespace
}  // namespace qm
