/*
 * Checks what prepare_build_folder does to a build before the game starts: it unpacks a gzipped
 * servers.dat, deletes a leftover log and the skins folder, and writes the splash settings for
 * legacy versions. Apart from the check of the splash text itself, the tests lay out files in a
 * temporary Build, make the call and then compare the files on disk. Where messages matter, a
 * LogCapture is created before the call, since it holds only what is logged while it lives.
 * Failure cases expect the old file to stay and a log line in place of the success message.
 */
#include "runner/build_folder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <optional>
#include <ostream>

#include "fixture.hpp"
#include "sync/gzip.hpp"

namespace qm {
namespace {

using cmdline_test::Build;
using cmdline_test::gzip;
using cmdline_test::LogCapture;
namespace fs = std::filesystem;

// The message of a successful unpacking; the tests use its absence to prove that a refused or
// failed one is not reported as done.
constexpr std::string_view kUnpacked = "Распакован servers.dat перед запуском игрового клиента";

// These bytes reach config/splash.properties unchanged, as the LegacySplash table shows, so an
// edit of the text has to be repeated here.
TEST(SplashSettings, AreTheThreeLinesByteExact) {
    EXPECT_EQ(runner::kLegacySplashProperties.size(), 145u);
    EXPECT_EQ(runner::kLegacySplashProperties,
              "# QuillMarsh legacy Forge compatibility config\n"
              "# Disabling Forge SplashProgress prevents OpenGL viewport corruption on modern GPUs\n"
              "enabled=false\n");
}

// One row: the bytes of servers.dat before and after the call, and whether the success message is
// expected.
struct ServersCase {
    std::string name;
    std::string before;
    std::string after;
    bool logged;
};
// gtest finds this by argument-dependent lookup and prints the row's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const ServersCase& c, std::ostream* os) { *os << c.name; }

std::string nbt() {
    // The explicit length keeps the zero bytes; without it the string would end at the first of
    // them.
    std::string s("\x0a\x00\x00\x09\x00\x07servers\x0a\x00\x00\x00\x01", 16);
    // The repeated letters bring the list to 316 bytes yet pack well, so the packed form fits
    // under 100 bytes and the unpacked one does not. The file size test below relies on both.
    return s + std::string(300, 'a');
}

class ServersDat : public ::testing::TestWithParam<ServersCase> {};
TEST_P(ServersDat, UnpackedInPlaceOnlyWhenGzip) {
    Build b;
    b.file("servers.dat", GetParam().before);
    LogCapture logs;
    runner::prepare_build_folder(b.game_dir(), b.assets_dir(), false);
    EXPECT_EQ(test::read_file(b.game_dir() / "servers.dat"), GetParam().after);
    EXPECT_EQ(logs.contains(kUnpacked), GetParam().logged) << logs.text();
    // The legacy argument is false above, so no config folder appears here either; servers.dat has
    // to be the only entry.
    for (const auto& e : fs::directory_iterator(b.game_dir()))  // no temporary file left behind
        EXPECT_EQ(e.path().filename(), "servers.dat");
}
// Bytes after the end of the gzip stream are dropped, but a stream that is damaged or cut short
// leaves the file exactly as it was. "OneByte" is too short to hold the two-byte gzip signature
// and must not be read past its end.
INSTANTIATE_TEST_SUITE_P(
    Table, ServersDat,
    ::testing::Values(ServersCase{"Gzip", gzip(nbt()), nbt(), true},
                      ServersCase{"GzipWithTrailingBytes", gzip(nbt()) + "tail", nbt(), true},
                      ServersCase{"Plain", nbt(), nbt(), false},
                      ServersCase{"OneByte", "\x1f", "\x1f", false},
                      ServersCase{"DamagedStream", std::string("\x1f\x8b\x08\x00garbage-garbage", 19),
                                  std::string("\x1f\x8b\x08\x00garbage-garbage", 19), false},
                      ServersCase{"Truncated", gzip(nbt()).substr(0, 20), gzip(nbt()).substr(0, 20), false},
                      ServersCase{"Empty", "", "", false}),
    [](const auto& info) { return info.param.name; });

// One byte over the limit is refused. The suite of the table is registered as Table/ServersDat, so
// a plain TEST may reuse the name without gtest seeing two fixture classes in one suite.
TEST(ServersDat, DecompressionBombIsLeftAlone) {
    Build b;
    auto bomb = gzip(std::string(sync::kMaxServersDatBytes + 1, '\0'));
    // A small packed file makes sure that the case is about the unpacked size.
    ASSERT_LT(bomb.size(), 64u * 1024);
    b.file("servers.dat", bomb);
    LogCapture logs;
    runner::prepare_build_folder(b.game_dir(), b.assets_dir(), false);
    EXPECT_EQ(test::read_file(b.game_dir() / "servers.dat"), bomb);
    EXPECT_FALSE(logs.contains(kUnpacked));
    EXPECT_TRUE(logs.contains("servers.dat не распакован")) << logs.text();
}

// POSIX-only: Windows has no limit on the size of a process's writes.
#ifndef _WIN32
// Writes of this process beyond `bytes` fail while it lives (root passes every permission check, not this).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process; when it is ignored, the write fails with
        // an error that the code under test can handle.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        // Restored after the limit, so that no write can meet the low limit with the default
        // handler back in place.
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(ServersDat, FailedReplacementKeepsTheFileAndIsNotReportedAsDone) {
    Build b;
    auto packed = gzip(nbt());
    // The packed file must be below the limit used here, so that 100 bytes lies between the packed
    // and the unpacked size.
    ASSERT_LT(packed.size(), 100u);
    b.file("servers.dat", packed);
    LogCapture logs;
    {
        // The inner scope lifts the limit before the checks, so that later writes of the test
        // program are not cut off.
        FileSizeLimit small(100);  // the unpacked list is larger
        runner::prepare_build_folder(b.game_dir(), b.assets_dir(), false);
    }
    EXPECT_EQ(test::read_file(b.game_dir() / "servers.dat"), packed);
    EXPECT_FALSE(logs.contains(kUnpacked));
    EXPECT_TRUE(logs.contains("servers.dat")) << logs.text();
}
#endif

TEST(FixUps, LeftoverLogAndSkinsAreRemovedOnEveryVersion) {
    Build b;
    b.file("authlib-injector.log", "old");
    test::write_file(b.assets_dir() / "skins" / "ab" / "cdef", "png");
    // A neighbour of the skins folder, to show that the cleaning does not take the rest of the
    // assets.
    test::write_file(b.assets_dir() / "indexes" / "1.20.1.json", "{}");
    runner::prepare_build_folder(b.game_dir(), b.assets_dir(), false);
    EXPECT_FALSE(fs::exists(b.game_dir() / "authlib-injector.log"));
    EXPECT_FALSE(fs::exists(b.assets_dir() / "skins"));
    EXPECT_TRUE(fs::exists(b.assets_dir() / "indexes" / "1.20.1.json"));
}

// One row: the legacy flag, the settings file before and after, and whether the success message is
// expected.
struct SplashCase {
    std::string name;
    bool legacy;
    std::optional<std::string> before;  // nothing: no config folder at all
    std::optional<std::string> after;   // nothing: no file
    bool logged;
};
void PrintTo(const SplashCase& c, std::ostream* os) { *os << c.name; }

class LegacySplash : public ::testing::TestWithParam<SplashCase> {};
TEST_P(LegacySplash, WrittenOnlyWhenItWouldShowTheSplash) {
    Build b;
    if (GetParam().before) b.file("config/splash.properties", *GetParam().before);
    LogCapture logs;
    runner::prepare_build_folder(b.game_dir(), b.assets_dir(), GetParam().legacy);
    auto file = b.game_dir() / "config" / "splash.properties";
    if (GetParam().after)
        EXPECT_EQ(test::read_file(file), *GetParam().after);
    else
        EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(logs.contains("Создан/обновлен config/splash.properties (enabled=false) для предотвращения OpenGL багов"),
              GetParam().logged);
}
// A std::string, so that the rows can put it straight into their optional text fields.
const std::string kSplash(runner::kLegacySplashProperties);
// A file that already has the line "enabled=false" keeps its other settings and nothing is logged.
// Otherwise the whole file is replaced: "rotate=false" is lost in "LegacySplashOn". The comparison
// is case-sensitive, so "Enabled=False" does not count as off.
INSTANTIATE_TEST_SUITE_P(
    Table, LegacySplash,
    ::testing::Values(SplashCase{"LegacyWithoutConfigFolder", true, std::nullopt, kSplash, true},
                      SplashCase{"LegacySplashOn", true, "enabled=true\nrotate=false\n", kSplash, true},
                      SplashCase{"LegacyAlreadyOffAmongOthers", true, "rotate=false\nenabled=false\nmax=1\n",
                                 "rotate=false\nenabled=false\nmax=1\n", false},
                      SplashCase{"LegacyCaseMatters", true, "Enabled=False\n", kSplash, true},
                      SplashCase{"CurrentVersionUntouched", false, "enabled=true\n", "enabled=true\n", false},
                      SplashCase{"CurrentVersionNoFile", false, std::nullopt, std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

TEST(LegacySplash, UnwritableFileIsAWarning) {
    Build b;
    fs::create_directories(b.game_dir() / "config" / "splash.properties");  // a folder in the file's place
    LogCapture logs;
    runner::prepare_build_folder(b.game_dir(), b.assets_dir(), true);
    EXPECT_TRUE(logs.contains("Не удалось записать config/splash.properties: ")) << logs.text();
}

// The link itself has to be replaced by a regular file, while its target keeps the old text.
TEST(LegacySplash, IsNeverWrittenThroughALink) {
    Build b;
    test::write_file(b.root / "outside" / "victim.properties", "enabled=true\n");
    fs::create_directories(b.game_dir() / "config");
    fs::create_symlink(b.root / "outside" / "victim.properties", b.game_dir() / "config" / "splash.properties");
    runner::prepare_build_folder(b.game_dir(), b.assets_dir(), true);
    EXPECT_EQ(test::read_file(b.root / "outside" / "victim.properties"), "enabled=true\n");
    EXPECT_FALSE(fs::is_symlink(b.game_dir() / "config" / "splash.properties"));
    EXPECT_EQ(test::read_file(b.game_dir() / "config" / "splash.properties"), kSplash);
}

// Here the parent folder is the link, so replacing the file alone would still write outside the
// build; the call has to give up with a warning.
TEST(LegacySplash, ALinkedConfigFolderIsAWarningAndNothingLandsOutside) {
    Build b;
    fs::create_directories(b.root / "outside");
    fs::create_directories(b.game_dir());
    fs::create_directory_symlink(b.root / "outside", b.game_dir() / "config");
    LogCapture logs;
    runner::prepare_build_folder(b.game_dir(), b.assets_dir(), true);
    EXPECT_TRUE(fs::is_empty(b.root / "outside"));
    EXPECT_TRUE(logs.contains("Не удалось записать config/splash.properties: это ссылка, а не папка")) << logs.text();
}

}  // namespace
}  // namespace qm
