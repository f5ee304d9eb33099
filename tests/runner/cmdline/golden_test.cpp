// Whole command lines of three generated builds, compared with the argument vectors in data/*.args (one
// argument per line, "@ROOT@" for the temporary game folder). `scripts/refresh-goldens cmdline` renews them.
#include <gtest/gtest.h>

#include <ostream>

#include "fixture.hpp"
#include "runner/command_line.hpp"

namespace qm {
namespace {

using cmdline_test::Build;
using cmdline_test::write_jar;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Makes a line independent of the temporary folder. The search goes on 6 characters further, the
// length of the marker: with root "/tmp/q", "/tmp/q/a:/tmp/q/b" first becomes "@ROOT@/a:/tmp/q/b",
// and the search from position 6 finds the second path. The root must not be empty, as an empty
// text is found everywhere and the loop would not end.
std::string with_root_marker(std::string arg, const std::string& root) {
    for (auto at = arg.find(root); at != std::string::npos; at = arg.find(root, at + 6)) arg.replace(at, root.size(), "@ROOT@");
    return arg;
}

// Joins the arguments into one text, one per line, and compares it with the stored file as a
// whole, so order and number of the arguments count too. The function returns void because
// ASSERT_TRUE needs that; when it fails, only this function ends and the calling test goes on.
void expect_golden(const Strings& args, const fs::path& root, const std::string& name) {
    std::string actual;
    for (const auto& a : args) actual += with_root_marker(a, root.string()) + "\n";
    const fs::path file = fs::path(QM_TEST_DATA) / (name + ".args");
    // Written before the checks, so that the actual lines are on disk even when the golden file is
    // missing or differs.
    test::write_file(test::actual_of(file), actual);
    ASSERT_TRUE(fs::exists(file)) << file << " is missing: make it with scripts/refresh-goldens cmdline and read it";
    EXPECT_EQ(actual, test::read_file(file)) << "golden " << file;
}

// Flags and values as separate entries, with a placeholder for each value. The window size is not
// given, so the launcher adds its own.
const Strings kVanillaGameArgs = {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir",
                                  "${game_directory}", "--assetsDir", "${assets_root}", "--assetIndex",
                                  "${assets_index_name}", "--uuid", "${auth_uuid}", "--accessToken",
                                  "${auth_access_token}", "--userType", "${user_type}", "--versionType", "${version_type}"};

// A current version without a mod loader, but with the agent jar, two versions of one library and
// a natives jar.
TEST(Golden, PlainBuild) {
    Build b;
    auto context = b.context("1.20.1");
    context.manifest.jvm_args = {"-XX:+UseG1GC", "-Dlog4j2.formatMsgNoLookups=true", "-Dminecraft.launcher.brand=quillmarsh"};
    context.manifest.client_args = kVanillaGameArgs;
    // guava is there in two versions, so the golden file also fixes how the class path treats such
    // a pair.
    for (const char* f : {"com/mojang/logging/1.1.1/logging-1.1.1.jar", "com/google/guava/guava/31.1-jre/guava-31.1-jre.jar",
                          "com/google/guava/guava/32.1.2-jre/guava-32.1.2-jre.jar", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                          "authlib-injector.jar"})
        b.file(fs::path("libraries") / f);
    // The library lies deep inside the jar; the last check of this test expects it directly in the
    // natives folder, without those subfolders.
    write_jar(b.libraries() / "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
              {{"linux/x64/org/lwjgl/liblwjgl.so", "so"}});
    b.file("minecraft.jar");
    expect_golden(runner::build_command_line(context).arguments, b.root.path(), "plain");
    EXPECT_TRUE(fs::exists(b.natives() / "liblwjgl.so"));
}

// Takes the whole path of a loader's arguments: read from the installer jar, filled with the real
// folders, merged with those of the manifest and followed by the reduced class path.
TEST(Golden, ModLoaderBuild) {
    Build b;
    auto context = b.context("1.20.1");
    context.memory_mb = 8192;
    context.manifest.main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher";
    // The first entry sets a property that the loader sets too, and the last holds flag and value
    // in one text, so the golden file covers both the merging and the splitting.
    context.manifest.jvm_args = {"-DlibraryDirectory=/srv/elsewhere", "-Xss2M", "--add-opens java.base/java.lang=ALL-UNNAMED"};
    context.manifest.client_args = kVanillaGameArgs;
    // The loader gives this flag as well, so the two lists overlap in the game arguments.
    context.manifest.client_args.insert(context.manifest.client_args.end(), {"--fml.mcVersion", "1.20.1"});
    // Placeholder text and not real paths: both go into version.json as they are, and the code
    // under test has to fill them in.
    const std::string lib = "${library_directory}/";
    const std::string sep = "${classpath_separator}";
    // The raw string is interrupted to insert the placeholders. The three jars after "-p" form a
    // single argument, joined by the separator placeholder.
    write_jar(b.libraries() / "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
              {{"install_profile.json", "{}"},
               {"version.json", R"({"id":"1.20.1-forge-47.2.0","arguments":{"jvm":[
                   "-Djava.net.preferIPv6Addresses=system",
                   "-DignoreList=bootstraplauncher,securejarhandler,asm-commons,asm,JarJarFileSystems,client-extra,fmlcore,${version_name}.jar",
                   "-DlibraryDirectory=${library_directory}",
                   "-p", ")" + lib + "cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar" + sep + lib +
                                  "cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar" + sep + lib +
                                  "org/ow2/asm/asm/9.5/asm-9.5.jar" + R"(",
                   "--add-modules", "ALL-MODULE-PATH",
                   "--add-opens", "java.base/java.util.jar=cpw.mods.securejarhandler",
                   "--add-exports", "java.base/sun.security.util=cpw.mods.securejarhandler"],
                 "game":["--launchTarget", "forgeclient", "--fml.forgeVersion", "47.2.0", "--fml.mcVersion", "1.20.1",
                         "--fml.forgeGroup", "net.minecraftforge", "--fml.mcpVersion", "20230612.114412"]}})"}});
    // The first three jars are those of the module path above. They stand beside loader, game and
    // ordinary library jars, so the class path has something to leave out and something to keep.
    for (const char* f : {"cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar",
                          "cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar", "org/ow2/asm/asm/9.5/asm-9.5.jar",
                          "net/minecraftforge/fmlcore/1.20.1-47.2.0/fmlcore-1.20.1-47.2.0.jar",
                          "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-universal.jar",
                          "net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412-srg.jar",
                          "com/google/guava/guava/31.1-jre/guava-31.1-jre.jar", "com/google/guava/guava/30.0-jre/guava-30.0-jre.jar",
                          "authlib-injector.jar"})
        b.file(fs::path("libraries") / f);
    b.file("minecraft.jar");
    expect_golden(runner::build_command_line(context).arguments, b.root.path(), "modloader");
}

// A version for Java 8: launch wrapper, splash settings and natives in the old layout, with
// libraries at the top of the jar.
TEST(Golden, LegacyBuild) {
    Build b;
    auto context = b.context("1.12.2");
    // An odd value just above the lower bound of the initial heap: half of 2049 is rounded down to
    // 1024.
    context.memory_mb = 2049;
    context.manifest.main_class = "net.minecraft.launchwrapper.Launch";
    // The module flag is one that legacy versions have to drop; the other two are ordinary
    // arguments.
    context.manifest.jvm_args = {"--add-opens java.base/java.lang=ALL-UNNAMED", "-XX:+UseConcMarkSweepGC",
                                 "-Dfml.ignoreInvalidMinecraftCertificates=true"};
    // Here the first flag and its value share one entry, unlike in kVanillaGameArgs.
    context.manifest.client_args = {"--username ${auth_player_name}", "--version", "${version_name}", "--gameDir",
                                    "${game_directory}", "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}",
                                    "--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}", "--userType",
                                    "${user_type}"};
    for (const char* f : {"net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar",
                          "net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860.jar",
                          "org/lwjgl/lwjgl/lwjgl/2.9.4-nightly-20150209/lwjgl-2.9.4-nightly-20150209.jar"})
        b.file(fs::path("libraries") / f);
    // The entries have different contents, so a test can tell by the bytes which one was unpacked
    // under a name.
    write_jar(b.libraries() / "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar",
              {{"META-INF/MANIFEST.MF", "m"}, {"liblwjgl.so", "32"}, {"liblwjgl64.so", "64"}, {"libopenal64.so", "al"}});
    b.file("minecraft.jar");
    expect_golden(runner::build_command_line(context).arguments, b.root.path(), "legacy");
    EXPECT_EQ(test::read_file(b.natives() / "liblwjgl64.so"), "64");
    // The settings file is a side effect of building the line for a legacy version and does not
    // show in the golden file.
    EXPECT_TRUE(fs::exists(b.game_dir() / "config" / "splash.properties"));
}

}  // namespace
}  // namespace qm
