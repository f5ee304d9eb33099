/*
 * Checks how environment variables choose the launcher's default root folder and its legacy config
 * and data folders. Each table case lists only the variables it sets; a helper marks the other
 * deciding variables as unset, and a guard applies the result before the function under test runs.
 * This keeps the settings of the machine that runs the tests out of the outcome.
 */
#include "main/data_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "support/env_guard.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

using Env = std::map<std::string, std::optional<std::string>>;

// The variables that decide the folders: every one is removed unless the case sets it.
Env folder_vars(const Env& env) {
    // An empty optional stands for a variable that is removed, which is not the same as one set to
    // an empty string: the root folder cases below give different results for the two.
    Env all{{"APPDATA", std::nullopt}, {"USERPROFILE", std::nullopt}, {"HOME", std::nullopt},
            {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
    // The case is laid over the defaults, so its values win.
    for (const auto& [name, value] : env) all[name] = value;
    return all;
}

void print_env(const Env& env, std::ostream* os) {
    // Prints an empty value as "" and a removed one as <unset>, so that a failure tells them
    // apart.
    for (const auto& [k, v] : env) *os << k << "=" << (v ? "\"" + *v + "\"" : "<unset>") << " ";
}

struct RootCase {
    // Also used as the test name's suffix, so it must be unique in its table and hold only
    // letters, digits and underscores.
    std::string name;
    Env env;
    fs::path root;
};
void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.name << ": ";
    print_env(c.env, os);
}

class DefaultRootDir : public ::testing::TestWithParam<RootCase> {};

TEST_P(DefaultRootDir, FollowsTheEnvironmentOrder) {
    test::EnvGuard guard(folder_vars(GetParam().env));
    EXPECT_EQ(config::default_root_dir(), GetParam().root);
}

// APPDATA comes first, then USERPROFILE with AppData/Roaming added, then HOME, and last a path
// relative to the working folder. A variable counts as soon as it is set: an empty APPDATA still
// hides USERPROFILE and yields the bare relative .quillmarsh.
INSTANTIATE_TEST_SUITE_P(
    Environment, DefaultRootDir,
    ::testing::Values(
        RootCase{"appdata", {{"APPDATA", "/r/appdata"}, {"USERPROFILE", "/r/profile"}, {"HOME", "/r/home"}},
                 "/r/appdata/.quillmarsh"},
        RootCase{"profile", {{"USERPROFILE", "/r/profile"}, {"HOME", "/r/home"}},
                 "/r/profile/AppData/Roaming/.quillmarsh"},
        RootCase{"home", {{"HOME", "/r/home"}}, "/r/home/.quillmarsh"},
        RootCase{"nothing", {}, ".quillmarsh"},
        RootCase{"empty_appdata_wins", {{"APPDATA", ""}, {"USERPROFILE", "/r/profile"}, {"HOME", "/r/home"}},
                 ".quillmarsh"},
        RootCase{"empty_profile_wins", {{"USERPROFILE", ""}, {"HOME", "/r/home"}}, "AppData/Roaming/.quillmarsh"},
        RootCase{"empty_home", {{"HOME", ""}}, ".quillmarsh"},
        RootCase{"non_ascii", {{"APPDATA", "/r/Пользователь"}}, "/r/Пользователь/.quillmarsh"}),
    [](const auto& info) { return info.param.name; });

TEST(DefaultRootDir, ReadsTheEnvironmentAnewOnEveryCall) {
    // Both calls run under one guard, and the variable changes between them; a result cached by
    // the first call would give /first again.
    test::EnvGuard guard(folder_vars(Env{{"APPDATA", "/first"}}));
    EXPECT_EQ(config::default_root_dir(), fs::path("/first/.quillmarsh"));
    ::setenv("APPDATA", "/second", 1);
    EXPECT_EQ(config::default_root_dir(), fs::path("/second/.quillmarsh"));
}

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
    // Must stop the test on a mismatch: past this point, a value in one optional proves a value in
    // the other, which the dereferences below rely on.
    ASSERT_EQ(dirs.has_value(), GetParam().dirs.has_value());
    if (!dirs) return;
    EXPECT_EQ(dirs->config_dir, GetParam().dirs->config_dir);
    EXPECT_EQ(dirs->data_dir, GetParam().dirs->data_dir);
}

const fs::path kProject = fs::path("QuillMarsh") / "QuillMarsh Launcher";

// An XDG variable counts only when it holds an absolute path; a relative or empty one falls back
// to the folder under HOME, which must be absolute too. HOME is not needed when both XDG variables
// are usable, but if either folder stays unresolved the whole result is empty, as with
// XDG_CONFIG_HOME alone.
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

}  // namespace
}  // namespace qm
