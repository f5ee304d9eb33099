/*
 * Checks which native library jars suit a platform and how their contents reach the natives
 * folder. Selection depends on the file name, platform and architecture alone and is tested by
 * table. The extraction tests write real jars below the libraries folder, run the extraction for
 * the host and look at the returned names, the files on disk and the log. Several of them prepare
 * the natives folder first, with an old, damaged or linked target, because a launch has to cope
 * with what is already there. The expected results are those of a 64-bit x86 Linux host.
 */
#include "runner/natives.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "fixture.hpp"

namespace qm {
namespace {

using cmdline_test::Build;
using cmdline_test::LogCapture;
using cmdline_test::write_jar;
namespace fs = std::filesystem;

struct SelectCase {
    std::string_view name, platform, architecture;
    bool selected;
};
// The flag prints as 1 or 0, as the stream is not switched to words.
void PrintTo(const SelectCase& c, std::ostream* os) {
    *os << c.name << " on " << c.platform << "/" << c.architecture << " -> " << c.selected;
}

class NativesJar : public ::testing::TestWithParam<SelectCase> {};
TEST_P(NativesJar, SelectedByPlatformAndArchitecture) {
    EXPECT_EQ(runner::is_natives_jar_for(GetParam().name, GetParam().platform, GetParam().architecture),
              GetParam().selected);
}
// The architecture is read from what follows the platform: "linux-32" is marked as 32-bit, while
// the 32 in "lib-1.32" comes too early to count. "x86" is also the start of "x86_64", so a bare
// search for it would turn down the right jar. An unmarked jar means x86_64, hence the same name
// is refused for arm64.
INSTANTIATE_TEST_SUITE_P(
    Table, NativesJar,
    ::testing::Values(
        SelectCase{"lwjgl-3.3.1-natives-linux.jar", "linux", "x86_64", true},  // unmarked = 64-bit x86
        SelectCase{"lwjgl-3.3.1-natives-linux-x86_64.jar", "linux", "x86_64", true},
        SelectCase{"LWJGL-3.3.1-NATIVES-Linux.jar", "linux", "x86_64", true},  // any letter case
        SelectCase{"lwjgl-3.3.1-natives-linux-arm64.jar", "linux", "x86_64", false},
        SelectCase{"lwjgl-3.3.1-natives-linux-arm32.jar", "linux", "x86_64", false},
        SelectCase{"lwjgl-3.3.1-natives-linux-x86.jar", "linux", "x86_64", false},
        SelectCase{"lwjgl-3.3.1-natives-linux-32.jar", "linux", "x86_64", false},
        SelectCase{"lwjgl-3.3.1-natives-linux-i686.jar", "linux", "x86_64", false},
        SelectCase{"lwjgl-3.3.1-natives-linux-arm64.jar", "linux", "arm64", true},
        SelectCase{"lwjgl-3.3.1-natives-linux-aarch64.jar", "linux", "arm64", true},
        SelectCase{"lwjgl-3.3.1-natives-linux.jar", "linux", "arm64", false},
        SelectCase{"lib-1.32-natives-linux.jar", "linux", "x86_64", true},  // a version's digits are no architecture
        SelectCase{"lwjgl-3.3.1-natives-windows.jar", "linux", "x86_64", false},
        SelectCase{"lwjgl-3.3.1-natives-macos.jar", "linux", "x86_64", false},
        SelectCase{"lwjgl-3.3.1-linux.jar", "linux", "x86_64", false},  // no "natives"
        SelectCase{"lwjgl-3.3.1-natives-windows.jar", "windows", "x86_64", true},
        SelectCase{"lwjgl-3.3.1-natives-windows-x86.jar", "windows", "x86_64", false}));

// Only refusals are checked, which hold on Linux whatever the architecture.
TEST(NativesJar, HostSelectionUsesThisPlatform) {
    EXPECT_FALSE(runner::is_host_natives_jar("lwjgl-3.3.1-natives-windows.jar"));
    EXPECT_FALSE(runner::is_host_natives_jar("lwjgl-3.3.1.jar"));
}

class NativesExtraction : public ::testing::Test {
protected:
    Build b;
    fs::path jar(std::string_view name) const { return b.libraries() / "org/lwjgl/lwjgl/3.3.1" / name; }
    // Returns the file names of the libraries available in the natives folder, not their paths.
    std::set<std::string> extract() const { return runner::ensure_natives_extracted(b.game_dir()); }
};

TEST_F(NativesExtraction, UnpacksFlatAndReportsTheNames) {
    // Folders are dropped, so linux/x64/org/lwjgl/liblwjgl.so ends up as liblwjgl.so. The
    // extension counts in any letter case and at the end only, which lets libInMeta.SO in and
    // keeps liblwjgl.so.sha1 out; the entry "linux/" is a folder and yields nothing.
    write_jar(jar("lwjgl-3.3.1-natives-linux.jar"),
              {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
               {"linux/", ""},
               {"linux/x64/org/lwjgl/liblwjgl.so", "lwjgl-x64"},
               {"linux/x64/org/lwjgl/liblwjgl.so.sha1", "deadbeef"},
               {"META-INF/libInMeta.SO", "meta"},
               {"Native.DLL", "dll"}});
    // This jar holds the same flat name, so unpacking it as well could put the wrong library in
    // place; its different bytes would show that.
    write_jar(jar("lwjgl-3.3.1-natives-linux-arm64.jar"), {{"linux/arm64/org/lwjgl/liblwjgl.so", "lwjgl-arm64-longer"}});
    // The jar's own name lacks "natives", so the .so inside is not even considered.
    write_jar(jar("lwjgl-3.3.1.jar"), {{"org/lwjgl/Version.class", "c"}, {"liblwjgl-in-plain.so", "no"}});
    LogCapture logs;
    EXPECT_EQ(extract(), (std::set<std::string>{"Native.DLL", "libInMeta.SO", "liblwjgl.so"}));
    EXPECT_EQ(test::read_file(b.natives() / "liblwjgl.so"), "lwjgl-x64");  // the host's jar, not the arm64 one
    EXPECT_EQ(test::read_file(b.natives() / "libInMeta.SO"), "meta");
    EXPECT_FALSE(fs::exists(b.natives() / "liblwjgl.so.sha1"));
    EXPECT_FALSE(fs::exists(b.natives() / "liblwjgl-in-plain.so"));
    EXPECT_TRUE(logs.contains("Извлечена нативная библиотека: liblwjgl.so"));
}

TEST_F(NativesExtraction, SecondCallWritesNothingButReturnsTheSameSet) {
    write_jar(jar("lwjgl-3.3.1-natives-linux.jar"), {{"a/liblwjgl.so", "12345"}, {"libglfw.so", "glfw"}});
    auto first = extract();
    // Taken between the two calls: a second write would move this time even if the bytes were the
    // same.
    const auto written = fs::last_write_time(b.natives() / "liblwjgl.so");
    LogCapture logs;
    // The set covers libraries that were already in place, so a caller gets the same answer
    // whether or not anything was written.
    EXPECT_EQ(extract(), first);
    EXPECT_EQ(fs::last_write_time(b.natives() / "liblwjgl.so"), written);
    EXPECT_EQ(logs.text(), "");
}

TEST_F(NativesExtraction, AFileOfTheRightSizeButOtherBytesIsWrittenAgain) {
    write_jar(jar("lwjgl-3.3.1-natives-linux.jar"), {{"a/liblwjgl.so", "12345"}});
    extract();
    // Both texts have five bytes, so a check of the size alone would accept the damaged file.
    test::write_file(b.natives() / "liblwjgl.so", "abcde");  // damaged or changed, same size
    LogCapture logs;
    extract();
    EXPECT_EQ(test::read_file(b.natives() / "liblwjgl.so"), "12345");
    EXPECT_TRUE(logs.contains("Извлечена нативная библиотека: liblwjgl.so")) << logs.text();
}

// A deflated entry of incompressible bytes is stored verbatim: damaging a few of them near its end makes the
// read fail on the CRC only after most of the entry has been unpacked.
TEST_F(NativesExtraction, AnEntryThatFailsMidwayLeavesTheOldFileAndNoPartialOne) {
    std::string bytes(300'000, '\0');
    // A fixed seed gives the same bytes on every run. It must not be zero, since shifts and XORs
    // of zero stay zero, and the data would then compress well.
    std::uint64_t x = 88172645463325252ull;
    for (auto& c : bytes) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    write_jar(jar("lwjgl-3.3.1-natives-linux.jar"), {{"liblwjgl.so", bytes}});
    std::string packed = test::read_file(jar("lwjgl-3.3.1-natives-linux.jar"));
    // Looks for 32 bytes that start 64 before the end, at offset 299,936 of the content. They can
    // be found in the jar only because the data is stored verbatim; the assertion stops the test
    // if that no longer holds, before the position is used as an index.
    auto at = packed.find(bytes.substr(bytes.size() - 64, 32));
    ASSERT_NE(at, std::string::npos);
    // XOR with a non-zero value is sure to change the byte, and the length stays the same, so the
    // offsets in the zip directory still fit.
    packed[at] = static_cast<char>(packed[at] ^ 0x5a);
    test::write_file(jar("lwjgl-3.3.1-natives-linux.jar"), packed);
    // The old file differs in size from the entry, so the extraction has to attempt the write.
    b.file("natives/liblwjgl.so", "the old library");
    LogCapture logs;

    // The name is reported although the unpacking failed, as the older library is still there to
    // be loaded.
    EXPECT_EQ(extract(), (std::set<std::string>{"liblwjgl.so"}));

    EXPECT_EQ(test::read_file(b.natives() / "liblwjgl.so"), "the old library");
    std::vector<std::string> names;
    // Listing the folder reveals a temporary file left over under any other name.
    for (const auto& e : fs::directory_iterator(b.natives())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"liblwjgl.so"}));
    EXPECT_TRUE(logs.contains("Ошибка извлечения native ")) << logs.text();
}

TEST_F(NativesExtraction, ALinkInTheNativesFolderIsReplacedAndItsTargetLeftAlone) {
    write_jar(jar("lwjgl-3.3.1-natives-linux.jar"), {{"liblwjgl.so", "from the jar"}});
    test::write_file(b.root / "outside" / "victim.so", "someone else's file");
    fs::create_directories(b.natives());
    // Opening this path for writing would follow the link and overwrite the file outside.
    fs::create_symlink(b.root / "outside" / "victim.so", b.natives() / "liblwjgl.so");

    extract();

    EXPECT_EQ(test::read_file(b.root / "outside" / "victim.so"), "someone else's file");
    // Reading follows links, so the content alone could not tell a replaced link from one that was
    // written through.
    EXPECT_FALSE(fs::is_symlink(b.natives() / "liblwjgl.so"));
    EXPECT_EQ(test::read_file(b.natives() / "liblwjgl.so"), "from the jar");
}

TEST_F(NativesExtraction, ALinkedNativesFolderIsRefusedAndNothingIsWrittenThroughIt) {
    write_jar(jar("lwjgl-3.3.1-natives-linux.jar"), {{"liblwjgl.so", "from the jar"}});
    fs::create_directories(b.root / "outside");
    // The game folder must exist before a link can be created inside it.
    fs::create_directories(b.game_dir());
    fs::create_directory_symlink(b.root / "outside", b.natives());
    LogCapture logs;

    // With the folder refused, no name is reported, not even that of a library in a suitable jar.
    EXPECT_TRUE(extract().empty());

    EXPECT_TRUE(fs::is_empty(b.root / "outside"));
    EXPECT_TRUE(logs.contains("Не удалось создать директорию natives: это ссылка, а не папка")) << logs.text();
}

TEST_F(NativesExtraction, TargetOfAnotherSizeIsWrittenAgain) {
    write_jar(jar("lwjgl-3.3.1-natives-linux.jar"), {{"liblwjgl.so", "complete"}});
    // Four bytes against the entry's eight, like a copy that was cut short.
    test::write_file(b.natives() / "liblwjgl.so", "part");
    extract();
    EXPECT_EQ(test::read_file(b.natives() / "liblwjgl.so"), "complete");
}

TEST_F(NativesExtraction, BuildWithoutLibrariesGetsNoNativesFolder) {
    EXPECT_TRUE(extract().empty());
    // The folder must not appear as a side effect of a call that had nothing to unpack.
    EXPECT_FALSE(fs::exists(b.natives()));
}

TEST_F(NativesExtraction, NativesFolderThatCannotBeMadeIsAnError) {
    write_jar(jar("lwjgl-3.3.1-natives-linux.jar"), {{"liblwjgl.so", "ok"}});
    // A plain file takes the folder's name, so creating the directory has to fail; the call
    // reports this in the log and returns an empty set instead of throwing.
    b.file("natives", "a file where the folder must go");
    LogCapture logs;
    EXPECT_TRUE(extract().empty());
    EXPECT_TRUE(logs.contains("Не удалось создать директорию natives: ")) << logs.text();
}

TEST_F(NativesExtraction, UnreadableJarIsPassedOver) {
    // The name passes the selection, so the jar is opened and fails there; the libraries of the
    // other jar must still be reported.
    b.file("libraries/x/1/broken-natives-linux.jar", "not a zip");
    write_jar(jar("lwjgl-3.3.1-natives-linux.jar"), {{"liblwjgl.so", "ok"}});
    EXPECT_EQ(extract(), (std::set<std::string>{"liblwjgl.so"}));
}

struct SlipCase {
    std::string entry;
};
void PrintTo(const SlipCase& c, std::ostream* os) { *os << c.entry; }

// The fixture already derives from gtest's Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class NativesZipSlip : public NativesExtraction, public ::testing::WithParamInterface<SlipCase> {};
TEST_P(NativesZipSlip, EntryThatCouldLeaveTheFolderIsSkipped) {
    // The good entry comes after the bad one and shows that only the entry is skipped, not the
    // rest of the jar.
    write_jar(jar("evil-natives-linux.jar"), {{GetParam().entry, "payload"}, {"libgood.so", "good"}});
    LogCapture logs;
    EXPECT_EQ(extract(), (std::set<std::string>{"libgood.so"}));
    std::vector<std::string> written;
    // Searches the whole temporary root by content, so a payload written under a shortened name
    // inside the natives folder counts as well.
    for (const auto& e : fs::recursive_directory_iterator(b.root.path()))
        if (e.is_regular_file() && test::read_file(e.path()) == "payload") written.push_back(e.path().string());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_TRUE(logs.contains("Пропуск записи natives с небезопасным путём")) << logs.text();
}
// Covers steps upward, absolute paths and drive letters, with either kind of slash. On Linux a
// backslash is an ordinary character in a file name, so std::filesystem alone would not see the
// steps in "..\\evil.so". A colon is refused even in the middle of a path.
INSTANTIATE_TEST_SUITE_P(Entries, NativesZipSlip,
                         ::testing::Values(SlipCase{"../evil.so"}, SlipCase{"a/../../evil.so"}, SlipCase{"/tmp/evil.so"},
                                           SlipCase{"C:/evil.so"}, SlipCase{"c:evil.so"}, SlipCase{"a\\..\\..\\evil.so"},
                                           SlipCase{"..\\evil.so"}, SlipCase{"\\evil.so"}, SlipCase{"a/b:evil.so"}));

}  // namespace
}  // namespace qm
