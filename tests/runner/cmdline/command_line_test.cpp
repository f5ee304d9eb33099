/*
 * Checks the argument list that build_command_line makes from a LaunchContext and the files of a
 * build folder. A test takes a context from Build, changes its manifest or adds jars, builds the
 * line and looks at one part of it. The helpers find that part by landmarks such as "-cp", so a
 * table need not know the rest of the line. Jars have to be in place before the call, because the
 * class path, the agent and the loader's arguments depend on which files exist. The last tests
 * follow the access token through the arguments, the log and the masked copy.
 */
#include "runner/command_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "fixture.hpp"

namespace qm {
namespace {

using cmdline_test::Build;
using cmdline_test::LogCapture;
using cmdline_test::write_jar;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Finds the first entry that equals the text as a whole, or gives -1. The signed result lets
// callers test for a missing entry before they use it as an index.
std::ptrdiff_t index_of(const Strings& args, std::string_view arg) {
    auto it = std::find(args.begin(), args.end(), arg);
    return it == args.end() ? -1 : it - args.begin();
}

// The manifest's JVM arguments as they came out: after the last fixed property, before "-Dfile.encoding=UTF-8".
Strings jvm_part(const Strings& args) {
    // Matched by its start, because the value is the natives folder inside a temporary path.
    auto begin = std::find_if(args.begin(), args.end(), [](const std::string& a) {
        return a.rfind("-Dnet.java.games.input.librarypath=", 0) == 0;
    });
    auto end = std::find(args.begin(), args.end(), "-Dfile.encoding=UTF-8");
    // A marker and not an empty list: rows that expect no arguments at all would otherwise pass
    // when a landmark is missing.
    if (begin == args.end() || end == args.end()) return {"<missing>"};
    ++begin;
    // Legacy versions get this property right after the fixed ones. It does not come from the
    // manifest, so it is left out of the result.
    if (begin != end && *begin == "-Dfml.noSplash=true") ++begin;
    return Strings(begin, end);
}

// The game arguments: everything after the main class.
Strings game_part(const Strings& args) {
    auto cp = index_of(args, "-cp");
    if (cp < 0) return {"<missing>"};
    // Skips three entries: "-cp", the class path and the main class. The class path entry is there
    // even when it is empty, so the distance is fixed.
    return Strings(args.begin() + cp + 3, args.end());
}

// One row: the memory setting in megabytes and the two heap arguments expected from it.
struct HeapCase {
    std::uint16_t memory;
    std::string xms, xmx;
};
// The rows have no names of their own, so a failure shows the memory value.
void PrintTo(const HeapCase& c, std::ostream* os) { *os << c.memory << " MB"; }

class Heap : public ::testing::TestWithParam<HeapCase> {};
// The heap arguments have to be the first two of the line, the initial size before the maximum.
TEST_P(Heap, InitialIsHalfTheMaximumButAtLeast1024) {
    Build b;
    auto context = b.context();
    context.memory_mb = GetParam().memory;
    auto args = runner::build_command_line(context).arguments;
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[0], GetParam().xms);
    EXPECT_EQ(args[1], GetParam().xmx);
}
// The half is rounded down and then raised to 1024 if it is smaller: 2049 / 2 gives 1024, 2050 / 2
// gives 1025, and 1024 / 2 = 512 becomes 1024. The last row is the largest value that the 16-bit
// field can hold.
INSTANTIATE_TEST_SUITE_P(Table, Heap,
                         ::testing::Values(HeapCase{4096, "-Xms2048M", "-Xmx4096M"}, HeapCase{2049, "-Xms1024M", "-Xmx2049M"},
                                           HeapCase{2050, "-Xms1025M", "-Xmx2050M"}, HeapCase{1024, "-Xms1024M", "-Xmx1024M"},
                                           HeapCase{65535, "-Xms32767M", "-Xmx65535M"}));

// One row: the manifest's JVM arguments for a game version, and what jvm_part has to return for
// them.
struct JvmCase {
    std::string name;
    std::string version;
    Strings manifest;
    Strings expected;
    std::string warning;  // a text the log must hold, "" for none
};
void PrintTo(const JvmCase& c, std::ostream* os) { *os << c.name; }

class JvmFilter : public ::testing::TestWithParam<JvmCase> {};
// A row without a warning text demands a log without any warning, so an argument that is dropped
// or changed with a complaint fails there too.
TEST_P(JvmFilter, ManifestJvmArguments) {
    Build b;
    auto context = b.context(GetParam().version);
    context.manifest.jvm_args = GetParam().manifest;
    LogCapture logs;
    EXPECT_EQ(jvm_part(runner::build_command_line(context).arguments), GetParam().expected);
    if (GetParam().warning.empty())
        EXPECT_EQ(logs.text().find("WARN"), std::string::npos) << logs.text();
    else
        EXPECT_TRUE(logs.contains(GetParam().warning)) << logs.text();
}
// An entry that starts with "--" or is "-p" with a value is split at the space, and the extra
// space in "-p  /x/a.jar" leaves no empty argument. Other entries with one dash stay whole, since
// a property value may contain spaces. Legacy versions drop the module flags in each of the
// spellings listed, with a warning. Trimming also removes a non-breaking space, so the three
// entries of "TrimmedAndEmptySkipped" leave one argument, and blank entries vanish without a
// warning.
INSTANTIATE_TEST_SUITE_P(
    Table, JvmFilter,
    ::testing::Values(
        JvmCase{"ModuleRuleSplitsOnCurrentVersion", "1.20.1", {"--add-opens java.base/java.lang=ALL-UNNAMED"},
                {"--add-opens", "java.base/java.lang=ALL-UNNAMED"}, ""},
        JvmCase{"ModuleRuleSkippedOnLegacy", "1.12.2", {"--add-opens java.base/java.lang=ALL-UNNAMED", "-Xss2M"}, {"-Xss2M"},
                "Пропуск модульного флага JVM для устаревшей версии Java 8 (1.12.2): --add-opens java.base/java.lang=ALL-UNNAMED"},
        JvmCase{"ModulePathFlagsSkippedOnLegacy", "1.7.10", {"-p", "-p /x", "--module-path=/x", "--add-modules X"}, {},
                "Пропуск модульного флага JVM"},
        JvmCase{"ShortModulePathSplits", "1.20.1", {"-p  /x/a.jar"}, {"-p", "/x/a.jar"}, ""},
        JvmCase{"PropertyWithSpaceStaysWhole", "1.20.1", {"-Dname=a b  c"}, {"-Dname=a b  c"}, ""},
        JvmCase{"SingleDashWithSpaceStaysWhole", "1.20.1", {"-XX:+UseG1GC -XX:+Other"}, {"-XX:+UseG1GC -XX:+Other"}, ""},
        JvmCase{"NoLeadingDashSkipped", "1.20.1", {"Xmx2G", "-Xss1M"}, {"-Xss1M"},
                "Пропуск некорректного аргумента JVM (не начинается с '-'): Xmx2G"},
        JvmCase{"TrimmedAndEmptySkipped", "1.20.1", {"  -Xss1M \t", "", " \u00a0 "}, {"-Xss1M"}, ""},
        JvmCase{"Substituted", "1.20.1", {"-Dplayer=${auth_player_name}", "-Dv=${version_name}"},
                {"-Dplayer=Steve", "-Dv=1.20.1"}, ""}),
    [](const auto& info) { return info.param.name; });

// One row: version, main class and client arguments of the manifest, then the main class and game
// arguments expected. The main class is an input and a result because legacy versions may replace
// it.
struct GameCase {
    std::string name;
    std::string version;
    std::string main_class;
    Strings client_args;
    std::string expected_main;
    Strings expected;
};
void PrintTo(const GameCase& c, std::ostream* os) { *os << c.name; }

constexpr std::string_view kWrapper = "net.minecraft.launchwrapper.Launch";
constexpr std::string_view kVanilla = "net.minecraft.client.main.Main";

class GameArgs : public ::testing::TestWithParam<GameCase> {};
TEST_P(GameArgs, SplitAndAutomaticAdditions) {
    Build b;
    auto context = b.context(GetParam().version);
    context.manifest.main_class = GetParam().main_class;
    context.manifest.client_args = GetParam().client_args;
    auto line = runner::build_command_line(context);
    EXPECT_EQ(line.main_class, GetParam().expected_main);
    auto cp = index_of(line.arguments, "-cp");
    // The check has to stop the test here, as the next line uses the position as an index.
    ASSERT_GE(cp, 0);
    EXPECT_EQ(line.arguments[cp + 2], GetParam().expected_main);
    EXPECT_EQ(game_part(line.arguments), GetParam().expected);
}
// Width 925 and height 530 are added one by one, each only if the manifest does not give it;
// "--width=1280" counts as given. "--userProperties {}" is added for the wrapper on any version
// shown and for 1.7.10 even without it. A tweaker is added only for the wrapper on a legacy
// version, and its class differs between 1.7.10 and 1.12.2. A given tweaker or property flag is
// not added twice. "--width 1280" and "--tweakClass X" in one entry are split, but "--server
// mc.test" is not.
INSTANTIATE_TEST_SUITE_P(
    Table, GameArgs,
    ::testing::Values(
        GameCase{"NothingGiven", "1.20.1", std::string(kVanilla), {}, std::string(kVanilla), {"--width", "925", "--height", "530"}},
        GameCase{"WidthWithSpaceSplits", "1.20.1", std::string(kVanilla), {"--width 1280"}, std::string(kVanilla),
                 {"--width", "1280", "--height", "530"}},
        GameCase{"WidthWithEqualsStaysWhole", "1.20.1", std::string(kVanilla), {"--width=1280"}, std::string(kVanilla),
                 {"--width=1280", "--height", "530"}},
        GameCase{"FlagAndValueAsTwoEntries", "1.20.1", std::string(kVanilla),
                 {"--height", "720", "  ", "--username", "${auth_player_name}"}, std::string(kVanilla),
                 {"--height", "720", "--username", "Steve", "--width", "925"}},
        GameCase{"OtherFlagWithSpaceStaysWhole", "1.20.1", std::string(kVanilla), {"--server mc.test"}, std::string(kVanilla),
                 {"--server mc.test", "--width", "925", "--height", "530"}},
        GameCase{"LegacyModLauncherBecomesTheWrapper", "1.12.2", "cpw.mods.modlauncher.Launcher", {}, std::string(kWrapper),
                 {"--tweakClass", "net.minecraftforge.fml.common.launcher.FMLTweaker", "--userProperties", "{}", "--width",
                  "925", "--height", "530"}},
        GameCase{"OldestLegacyWithWrapper", "1.7.10", std::string(kWrapper), {}, std::string(kWrapper),
                 {"--tweakClass", "cpw.mods.fml.common.launcher.FMLTweaker", "--userProperties", "{}", "--width", "925",
                  "--height", "530"}},
        GameCase{"OldestLegacyWithoutWrapper", "1.7.10", std::string(kVanilla), {}, std::string(kVanilla),
                 {"--userProperties", "{}", "--width", "925", "--height", "530"}},
        GameCase{"WrapperOnAnotherVersion", "1.16.5", std::string(kWrapper), {}, std::string(kWrapper),
                 {"--userProperties", "{}", "--width", "925", "--height", "530"}},
        GameCase{"GivenTweakerAndPropertiesAreKept", "1.12.2", std::string(kWrapper),
                 {"--tweakClass optifine.OptiFineTweaker", "--userProperties={}"}, std::string(kWrapper),
                 {"--tweakClass", "optifine.OptiFineTweaker", "--userProperties={}", "--width", "925", "--height", "530"}}),
    [](const auto& info) { return info.param.name; });

// Covers what the table cannot see: the log line, the splash property that jvm_part skips, and the
// settings file on disk.
TEST(CommandLine, LegacyReplacementIsLoggedAndSplashIsOff) {
    Build b;
    auto context = b.context("1.12.2");
    context.manifest.main_class = "cpw.mods.modlauncher.Launcher";
    LogCapture logs;
    auto args = runner::build_command_line(context).arguments;
    EXPECT_GE(index_of(args, "-Dfml.noSplash=true"), 0);
    EXPECT_TRUE(logs.contains("Обнаружен ModLauncher для устаревшей версии 1.12.2. Замена mainClass на "
                              "net.minecraft.launchwrapper.Launch"));
    // Nothing in this test calls prepare_build_folder, so building the command line has to prepare
    // the folder as well.
    EXPECT_TRUE(fs::exists(b.game_dir() / "config" / "splash.properties"));
}

TEST(CommandLine, CurrentVersionHasNoSplashProperty) {
    Build b;
    auto args = runner::build_command_line(b.context("1.20.1")).arguments;
    EXPECT_EQ(index_of(args, "-Dfml.noSplash=true"), -1);
    EXPECT_FALSE(fs::exists(b.game_dir() / "config"));
}

// The agent and its log switch belong together: without the jar in the libraries folder, neither
// may appear.
TEST(CommandLine, NoAgentJarMeansNoAgentArgument) {
    Build b;
    auto args = runner::build_command_line(b.context()).arguments;
    EXPECT_EQ(index_of(args, "-Dauthlibinjector.noLogFile"), -1);
    EXPECT_TRUE(std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("-javaagent:", 0) == 0; }));
}

// Both slashes at the end of the address have to go before the path is joined, or the result would
// hold "api///launcher". The switch for the agent's log has to stand directly before the agent.
TEST(CommandLine, AgentAddressLosesTrailingSlashes) {
    Build b;
    b.file("libraries/authlib-injector.jar");
    auto context = b.context();
    context.api_base_url = "https://api.quillmarsh.test/api//";
    auto args = runner::build_command_line(context).arguments;
    auto at = index_of(args, "-Dauthlibinjector.noLogFile");
    ASSERT_GE(at, 0);
    EXPECT_EQ(args[at + 1], "-javaagent:" + (b.libraries() / "authlib-injector.jar").string() +
                                "=https://api.quillmarsh.test/api/launcher/yggdrasil");
}

TEST(CommandLine, LibraryPathWithAndWithoutAJavaFolder) {
    Build b;
    auto context = b.context();
    const auto natives = b.natives().string();
    auto args = runner::build_command_line(context).arguments;
    // Entries 4 to 6 are checked by position, so an argument inserted earlier in the line means
    // new numbers here. The folder of the Java executable follows the natives folder, joined by
    // ':'.
    EXPECT_EQ(args[4], "-Djava.library.path=" + natives + ":" + (b.root / "java/17/bin").string());
    EXPECT_EQ(args[5], "-Dorg.lwjgl.librarypath=" + natives);
    EXPECT_EQ(args[6], "-Dnet.java.games.input.librarypath=" + natives);
    // A bare command name has no folder part, so the natives folder stands alone, without a
    // trailing separator.
    context.java_path = "java";
    EXPECT_EQ(runner::build_command_line(context).arguments[4], "-Djava.library.path=" + natives);
}

// client.jar is used only while minecraft.jar is absent. Once both exist, minecraft.jar takes its
// place and client.jar is left out. The game jar comes after the libraries.
TEST(CommandLine, ClientJarIsTheFallbackOfTheClassPath) {
    Build b;
    b.file("libraries/org/a/1.0/a-1.0.jar");
    b.file("client.jar");
    auto args = runner::build_command_line(b.context()).arguments;
    auto cp = index_of(args, "-cp");
    EXPECT_EQ(args[cp + 1], (b.libraries() / "org/a/1.0/a-1.0.jar").string() + ":" + (b.game_dir() / "client.jar").string());
    b.file("minecraft.jar");
    args = runner::build_command_line(b.context()).arguments;
    // The old position still holds, because adding a game jar changes the class path entry but not
    // the arguments before it.
    EXPECT_EQ(args[cp + 1],
              (b.libraries() / "org/a/1.0/a-1.0.jar").string() + ":" + (b.game_dir() / "minecraft.jar").string());
}

TEST(CommandLine, EmptyBuildStillGetsAWholeCommandLine) {
    Build b;
    auto args = runner::build_command_line(b.context()).arguments;
    auto cp = index_of(args, "-cp");
    ASSERT_GE(cp, 0);
    // The empty entry has to be there: java takes whatever follows "-cp" as the class path and
    // would otherwise swallow the main class.
    EXPECT_EQ(args[cp + 1], "");
    EXPECT_EQ(args[cp + 2], kVanilla);
}

// A build with a mod loader whose arguments come from version.json inside its installer jar. gtest
// makes a new object for each test, so a test may change the context freely.
class LoaderBuild : public ::testing::Test {
protected:
    Build b;
    // Declared after b, because members are initialized in this order and the context is made from
    // b's folder.
    runner::LaunchContext context = b.context("1.20.1");
    void SetUp() override {
        context.manifest.main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher";
        write_jar(b.libraries() / "net/neoforged/neoforge/21.1.1/neoforge-21.1.1-installer.jar",
                  {{"version.json", R"({"arguments":{
                      "jvm":["-DlibraryDirectory=${library_directory}", "-Dcp=${classpath}",
                             "-p", "${library_directory}/cpw/mods/bootstraplauncher/2.0/bootstraplauncher-2.0.jar"],
                      "game":["--launchTarget", "forgeclient", "--fml.neoForgeVersion", "21.1.1", "--demo", "extra"]}})"}});
        // Of these jars only guava is an ordinary library. The last one sits in another folder but
        // has the same file name as the jar on the module path.
        for (const char* f : {"cpw/mods/bootstraplauncher/2.0/bootstraplauncher-2.0.jar", "com/google/guava/32.1/guava-32.1.jar",
                              "net/minecraft/client/1.20.1/client-1.20.1-srg.jar", "net/neoforged/neoforge/21.1.1/neoforge-21.1.1-universal.jar",
                              "org/example/mod/1.0/forge-extra.jar", "com/mojang/minecraft/1.20.1/minecraft-1.20.1.jar",
                              "other/bootstraplauncher-2.0.jar"})
            b.file(fs::path("libraries") / f);
        b.file("minecraft.jar");
    }
};

// The installer, the loader's jars, the game jars and both copies of the module path jar have to
// be missing, which leaves one entry without any separator.
TEST_F(LoaderBuild, ClassPathLeavesOutTheGameTheLoaderAndItsModulePath) {
    auto args = runner::build_command_line(context).arguments;
    auto cp = index_of(args, "-cp");
    ASSERT_GE(cp, 0);
    EXPECT_EQ(args[cp + 1], (b.libraries() / "com/google/guava/32.1/guava-32.1.jar").string());
}

TEST_F(LoaderBuild, LoaderArgumentsAroundTheManifestOnes) {
    // Two of these set properties that the loader sets too; the loader's values win and only
    // "-Xss2M" is kept.
    context.manifest.jvm_args = {"-DlibraryDirectory=/elsewhere", "-Xss2M", "-Dcp=other"};
    // The flag stands here without a value, to show that its presence alone makes the loader's
    // "--launchTarget forgeclient" give way. The rest of the loader's game arguments follow after
    // the window size.
    context.manifest.client_args = {"--launchTarget", "--username", "${auth_player_name}"};
    auto args = runner::build_command_line(context).arguments;
    const auto lib = b.libraries().string();
    // The loader's own arguments come first; its "${classpath}" was filled with the empty text.
    auto at = index_of(args, "-DlibraryDirectory=" + lib);
    ASSERT_GE(at, 0);
    // Five entries in a row: the four of the loader, then the one left from the manifest.
    EXPECT_EQ(Strings(args.begin() + at, args.begin() + at + 5),
              (Strings{"-DlibraryDirectory=" + lib, "-Dcp=", "-p", lib + "/cpw/mods/bootstraplauncher/2.0/bootstraplauncher-2.0.jar",
                       "-Xss2M"}));
    EXPECT_EQ(index_of(args, "-DlibraryDirectory=/elsewhere"), -1);
    EXPECT_EQ(index_of(args, "-Dcp=other"), -1);
    // The flag that the manifest gives itself is dropped with its value.
    EXPECT_EQ(game_part(args), (Strings{"--launchTarget", "--username", "Steve", "--width", "925", "--height", "530",
                                        "--fml.neoForgeVersion", "21.1.1", "--demo", "extra"}));
}

TEST(AccessToken, ReachesOnlyTheArgumentThatAsksForIt) {
    Build b;
    b.file("libraries/authlib-injector.jar");
    auto context = b.context();
    // The first entry has no leading dash and is dropped, but its placeholder is already filled by
    // then, so the warning could show the token if it were not masked.
    context.manifest.jvm_args = {"token=${auth_access_token}", "-Xss1M"};
    context.manifest.client_args = {"--accessToken", "${auth_access_token}"};
    LogCapture logs;
    auto line = runner::build_command_line(context);
    auto holding = std::count_if(line.arguments.begin(), line.arguments.end(),
                                 [&](const std::string& a) { return a.find(context.access_token) != std::string::npos; });
    // Exactly one entry may hold the token, the value after "--accessToken".
    EXPECT_EQ(holding, 1);
    EXPECT_EQ(line.arguments[index_of(line.arguments, "--accessToken") + 1], context.access_token);
    // The skipped argument is named in a warning, with the token masked.
    EXPECT_TRUE(logs.contains("Пропуск некорректного аргумента JVM (не начинается с '-'): token=********")) << logs.text();
    EXPECT_EQ(logs.text().find(context.access_token), std::string::npos);

    // The real argument list keeps the token, since the game needs it; masking makes a separate
    // copy.
    auto masked = runner::masked_arguments(line.arguments, context.access_token);
    EXPECT_EQ(masked[index_of(masked, "--accessToken") + 1], "********");
    for (const auto& a : masked) EXPECT_EQ(a.find(context.access_token), std::string::npos) << a;
}

TEST(AccessToken, NotInTheCommandLineWithoutThePlaceholder) {
    Build b;
    auto context = b.context();
    context.manifest.client_args = {"--username", "${auth_player_name}"};
    auto args = runner::build_command_line(context).arguments;
    for (const auto& a : args) EXPECT_EQ(a.find(context.access_token), std::string::npos) << a;
}

// An empty text is found at every position, so it has to be treated as nothing to mask. With a
// real secret each occurrence becomes eight stars: "SS" gives sixteen.
TEST(AccessToken, EmptySecretMasksNothing) {
    EXPECT_EQ(runner::masked_arguments({"a", ""}, ""), (Strings{"a", ""}));
    EXPECT_EQ(runner::masked_arguments({"xSx", "SS"}, "S"), (Strings{"x********x", "****************"}));
}

}  // namespace
}  // namespace qm
