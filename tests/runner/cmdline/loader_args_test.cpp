/*
 * Checks where the JVM and game arguments of a mod loader come from: a version.json at the top of
 * an installer jar or, without one, a built-in list with a module path made from the newest
 * bootstrap jars. The tests write small jars into a temporary build, then ask for the document or
 * the arguments and compare whole lists, so order counts as much as content. The launch context is
 * made before the jars exist, so the libraries folder has to be read at the time of the call.
 */
#include "runner/loader_args.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace qm {
namespace {

using cmdline_test::Build;
using cmdline_test::LogCapture;
using cmdline_test::write_jar;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A flag and its value are separate elements because each becomes an argument of its own; the
// order must hold, as "--add-opens" takes whatever follows it.
const Strings kFallbackJvm = {
    "-Djava.net.preferIPv6Addresses=system",
    "-DignoreList=client-extra,minecraft.jar,client.jar,1.21.1.jar",
    "--add-modules", "ALL-MODULE-PATH",
    "--add-opens", "java.base/java.util.jar=cpw.mods.securejarhandler",
    "--add-opens", "java.base/java.lang.invoke=cpw.mods.securejarhandler",
    "--add-exports", "java.base/sun.security.util=cpw.mods.securejarhandler",
    "--add-exports", "jdk.naming.dns/com.sun.jndi.dns=java.naming",
};

class LoaderArgs : public ::testing::Test {
protected:
    // Must stay above the context, whose initialiser uses it: members are initialised in the order
    // of their declaration.
    Build b;
    runner::LaunchContext context = b.context("1.20.1");
    // The argument expected at the end of the JVM list, unless the document already sets this
    // property.
    std::string library_property() const { return "-DlibraryDirectory=" + b.libraries().string(); }
    // Puts version.json at the top level of the jar, the one place where it is looked for.
    void installer(const std::string& relative, const std::string& version_json) const {
        write_jar(b.libraries() / relative, {{"install_profile.json", "{}"}, {"version.json", version_json}});
    }
};

TEST_F(LoaderArgs, FirstInstallerWithAReadableDocumentWins) {
    // The names a, b and c fix the walk order, so both unusable jars come before the good one: the
    // first holds broken JSON, the second has its document only in a subfolder.
    installer("net/neoforged/neoforge/21.1.1/a-installer.jar", "{not json");
    write_jar(b.libraries() / "net/neoforged/neoforge/21.1.1/b-installer.jar",
              {{"data/version.json", R"({"arguments":{"game":["--wrong"]}})"}});
    installer("net/neoforged/neoforge/21.1.1/c-installer.jar", R"({"arguments":{"game":["--fml.neoForgeVersion","21.1.1"]}})");
    LogCapture logs;
    auto document = runner::find_installer_version_json(b.libraries());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pointer("/arguments/game/0")->as_string(), "--fml.neoForgeVersion");
    EXPECT_TRUE(logs.contains("Обнаружен version.json в установщике: " +
                              (b.libraries() / "net/neoforged/neoforge/21.1.1/c-installer.jar").string()));
}

TEST_F(LoaderArgs, DocumentInASubFolderOnlyIsNotUsed) {
    // The content is valid JSON, so only the place of the entry can be the reason for turning it
    // down.
    write_jar(b.libraries() / "x-installer.jar", {{"data/version.json", "{}"}});
    EXPECT_FALSE(runner::find_installer_version_json(b.libraries()));
}

// Array items that are not strings, here {"rules":[]} and 7, are left out. "${classpath}" becomes
// empty at this stage, which leaves "-cp=".
TEST_F(LoaderArgs, ModulePathFromTheDocument) {
    installer("neoforge-installer.jar", R"({"arguments":{
        "jvm":[{"rules":[]}, "-Dx=${version_name}", "-p",
               "${library_directory}/a.jar${classpath_separator} ${classpath_separator}${classpath_separator}${library_directory}/b.jar;;",
               "--add-modules", "ALL-MODULE-PATH", "-cp=${classpath}"],
        "game":["--launchTarget", "forgeclient", 7, "--fml.mcVersion", "${version_name}"]}})");
    auto args = runner::extract_loader_arguments(context);
    const auto lib = b.libraries().string();
    // The JVM argument keeps the filled text as it is, empty pieces included; only the separate
    // module_path list is cleaned. Split at ':' the value gives a.jar, a space, an empty piece and
    // "b.jar;;", of which two remain.
    const auto value = lib + "/a.jar: ::" + lib + "/b.jar;;";
    EXPECT_EQ(args.jvm_args, (Strings{"-Dx=1.20.1", "-p", value, "--add-modules", "ALL-MODULE-PATH", "-cp=",
                                      library_property()}));
    // The value splits at this platform's separator; a piece of white space alone gives no entry.
    EXPECT_EQ(args.module_path, (std::vector<fs::path>{lib + "/a.jar", lib + "/b.jar;;"}));
    EXPECT_EQ(args.game_args, (Strings{"--launchTarget", "forgeclient", "--fml.mcVersion", "1.20.1"}));
}

TEST_F(LoaderArgs, DanglingModuleFlagIsDropped) {
    // The first "-p" is followed by an object and the last by nothing, so neither has a value.
    // Left in place, the first would make Java take "-Db=2" for the module path.
    installer("a-installer.jar", R"({"arguments":{"jvm":["-Da=1", "-p", {"x":1}, "-Db=2", "-p"]}})");
    auto args = runner::extract_loader_arguments(context);
    EXPECT_EQ(args.jvm_args, (Strings{"-Da=1", "-Db=2", library_property()}));
    EXPECT_TRUE(args.module_path.empty());
}

TEST_F(LoaderArgs, LibraryPropertyOfTheDocumentIsNotRepeated) {
    // Java lets the last of two equal -D options win, so adding the property again would override
    // the document's value. A "game" that is an object instead of an array gives no arguments.
    installer("a-installer.jar", R"({"arguments":{"jvm":["-DlibraryDirectory=/elsewhere"], "game":{}}})");
    auto args = runner::extract_loader_arguments(context);
    EXPECT_EQ(args.jvm_args, (Strings{"-DlibraryDirectory=/elsewhere"}));
    EXPECT_TRUE(args.game_args.empty());
}

TEST_F(LoaderArgs, FallbackWithoutInstallerOrBootstrapJars) {
    // An ordinary library does not count as a bootstrap jar, so neither a "-p" nor a module path
    // appears.
    b.file("libraries/com/google/guava/32.1/guava-32.1.jar");
    auto args = runner::extract_loader_arguments(context);
    auto expected = kFallbackJvm;
    expected.push_back(library_property());
    EXPECT_EQ(args.jvm_args, expected);
    EXPECT_EQ(args.game_args, (Strings{"--launchTarget", "forgeclient"}));
    EXPECT_TRUE(args.module_path.empty());
}

TEST_F(LoaderArgs, FallbackModulePathFromTheNewestBootstrapJars) {
    // Version 1.0.0 of bootstraplauncher loses to 1.1.2 and guava is no bootstrap jar, which
    // leaves three paths. SecureJarHandler comes first because an upper-case letter sorts before a
    // lower-case one as a byte.
    for (const char* f : {"cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar",
                          "cpw/mods/bootstraplauncher/1.0.0/bootstraplauncher-1.0.0.jar",
                          "cpw/mods/SecureJarHandler/2.1.10/securejarhandler-2.1.10.jar",
                          "org/ow2/asm/asm/9.5/asm-9.5.jar", "com/google/guava/32.1/guava-32.1.jar"})
        b.file(fs::path("libraries") / f);
    auto args = runner::extract_loader_arguments(context);
    const auto lib = b.libraries();
    std::vector<fs::path> module_path = {lib / "cpw/mods/SecureJarHandler/2.1.10/securejarhandler-2.1.10.jar",
                                         lib / "cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar",
                                         lib / "org/ow2/asm/asm/9.5/asm-9.5.jar"};
    EXPECT_EQ(args.module_path, module_path);
    // The "-p" pair goes in front of the fixed list and the library property closes it.
    Strings expected = {"-p", module_path[0].string() + ":" + module_path[1].string() + ":" + module_path[2].string()};
    expected.insert(expected.end(), kFallbackJvm.begin(), kFallbackJvm.end());
    expected.push_back(library_property());
    EXPECT_EQ(args.jvm_args, expected);
}

}  // namespace
}  // namespace qm
