/*
 * Exercises the per-server settings file from three sides: what a load yields, what a save writes,
 * and which slugs are refused before the disk is touched. Loads start from a memory requirement in
 * GB, which supplies the value when there is no usable file. Saves are compared byte for byte with
 * golden files, and three tests share one golden file because their different starting points must
 * end in the same settings. Every test that touches the disk works in its own temporary folder.
 */
#include "main/server_config.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using config::ServerConfig;
using namespace std::string_literals;

// QM_TEST_DATA must be defined by the build as the folder that holds the golden files.
std::string golden(const std::string& name) { return test::read_file(fs::path(QM_TEST_DATA) / name); }

fs::path file_of(const fs::path& game, const std::string& slug) { return game / "servers" / slug / "config.toml"; }

// One requirement and the memory derived from it when no file exists; an empty optional means that
// the server states no requirement.
struct DerivedCase {
    std::optional<std::int32_t> required_gb;
    std::uint16_t ram_mb;
};
void PrintTo(const DerivedCase& c, std::ostream* os) {
    *os << (c.required_gb ? std::to_string(*c.required_gb) + " GB" : "no requirement");
}

class ServerDefaults : public ::testing::TestWithParam<DerivedCase> {};

// Loading from an empty game folder also shows that reading has no side effect: the "servers"
// folder must not appear.
TEST_P(ServerDefaults, DeriveTheMemoryFromTheRequirement) {
    test::TempDir game;
    auto c = ServerConfig::load_or_default(game.path(), "survival", GetParam().required_gb);
    EXPECT_EQ(c.ram_mb, GetParam().ram_mb);
    EXPECT_TRUE(c.optional_mods.empty());
    EXPECT_FALSE(fs::exists(game / "servers")) << "a load writes nothing";
}

// The requirement times 1024 is held between 2048 and 32768: 3 GB gives 3072, 1 GB is raised to
// 2048 and 33 GB is cut to 32768. INT32_MAX and INT32_MIN would overflow a 32-bit product, so the
// limits must hold for them too. No requirement gives 4096, which differs from a requirement of 0.
INSTANTIATE_TEST_SUITE_P(Requirements, ServerDefaults,
                         ::testing::Values(DerivedCase{0, 2048}, DerivedCase{1, 2048}, DerivedCase{2, 2048},
                                           DerivedCase{3, 3072}, DerivedCase{16, 16384}, DerivedCase{32, 32768},
                                           DerivedCase{33, 32768}, DerivedCase{INT32_MAX, 32768},
                                           DerivedCase{-5, 2048}, DerivedCase{INT32_MIN, 2048},
                                           DerivedCase{std::nullopt, 4096}));

struct FileCase {
    std::string name;
    std::string file;
    std::uint16_t ram_mb;                     // with a requirement of 8 GB
    std::map<std::string, bool> optional_mods;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ServerFile : public ::testing::TestWithParam<FileCase> {};

// The requirement of 8 GB makes the two outcomes distinguishable: 8192 means that the file was
// rejected and the defaults were derived, while 4096 means that the file was accepted without a
// ram_mb key.
TEST_P(ServerFile, IsReadOrGivesTheDefaults) {
    test::TempDir game;
    test::write_file(file_of(game.path(), "sky"), GetParam().file);
    auto c = ServerConfig::load_or_default(game.path(), "sky", 8);
    EXPECT_EQ(c.ram_mb, GetParam().ram_mb);
    EXPECT_EQ(c.optional_mods, GetParam().optional_mods);
    EXPECT_EQ(test::read_file(file_of(game.path(), "sky")), GetParam().file) << "an unusable file stays";
}

// One bad value rejects the whole file, not just its key: with "foo" set to a text, both the valid
// 6144 and the valid "jei" are lost. Unknown keys are tolerated. 70000 is refused because it does
// not fit the 16-bit field, rather than being wrapped to 4464.
INSTANTIATE_TEST_SUITE_P(
    Files, ServerFile,
    ::testing::Values(
        FileCase{"both keys", "ram_mb = 6144\n[optional_mods]\njei = true\n\"a.b\" = false\n", 6144,
                 {{"jei", true}, {"a.b", false}}},
        FileCase{"only optional mods: 4096 whatever the requirement", "[optional_mods]\njei = true\n", 4096,
                 {{"jei", true}}},
        FileCase{"inline table", "optional_mods = { jei = false }\n", 4096, {{"jei", false}}},
        FileCase{"only ram", "ram_mb = 3072\n", 3072, {}},
        FileCase{"empty file", "", 4096, {}},
        FileCase{"extra keys are read over", "ram_mb = 5000\nnote = \"x\"\n[optional_mods]\njei = true\n[extra]\na = 1\n",
                 5000, {{"jei", true}}},
        FileCase{"a text value makes the file unusable", "ram_mb = 6144\n[optional_mods]\njei = true\nfoo = \"yes\"\n",
                 8192, {}},
        FileCase{"a number value makes the file unusable", "[optional_mods]\njei = 1\n", 8192, {}},
        FileCase{"a nested table makes the file unusable", "[optional_mods.jei]\nenabled = true\n", 8192, {}},
        FileCase{"optional mods that are no table", "optional_mods = [\"jei\"]\n", 8192, {}},
        FileCase{"ram as a string", "ram_mb = \"4096\"\n", 8192, {}},
        FileCase{"ram out of range", "ram_mb = 70000\n", 8192, {}},
        FileCase{"negative ram", "ram_mb = -1\n", 8192, {}},
        FileCase{"key given twice", "ram_mb = 4096\nram_mb = 2048\n", 8192, {}},
        FileCase{"not TOML", "ram_mb = = 1\n", 8192, {}},
        FileCase{"not UTF-8", "ram_mb = 3072\n# \xff\n", 8192, {}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so other
        // characters become underscores. Two names that differ only in such characters would
        // therefore collide. The cast is needed because isalnum is undefined for negative char
        // values.
        std::string n;
        for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// The keys cover what the TOML writer must handle with care: a dash, a dot, a space and non-ASCII
// letters. Reloading without a requirement would give 4096 if the file were rejected, so getting
// 3072 back proves that it was read.
TEST(ServerSave, RoundTripsWithTheGoldenLayout) {
    test::TempDir game;
    ServerConfig c;
    c.ram_mb = 3072;
    c.optional_mods = {{"jei", true}, {"b-mod", false}, {"a.dotted mod", true}, {"кириллица", false}};
    ASSERT_TRUE(c.save(game.path(), "sky").ok());
    EXPECT_EQ(test::read_file(file_of(game.path(), "sky")), golden("server.toml"));
    EXPECT_EQ(ServerConfig::load_or_default(game.path(), "sky", std::nullopt), c);
}

// No file exists yet, so the 6 GB requirement gives 6144, and that derived value is written along
// with the first choice.
TEST(ServerSave, FirstToggleCreatesTheFoldersWithTheDerivedMemory) {
    test::TempDir game;
    auto c = ServerConfig::load_or_default(game.path(), "sky", 6);
    c.optional_mods["jei"] = true;
    ASSERT_TRUE(c.save(game.path(), "sky").ok());
    EXPECT_EQ(test::read_file(file_of(game.path(), "sky")), golden("server_first_toggle.toml"));
}

// The text value for "old" rejects the file, so 9000 is dropped with it and the memory falls back
// to 6 * 1024 = 6144. The result is the same golden file as for a first toggle.
TEST(ServerSave, ToggleAfterAnUnusableFileKeepsOnlyTheNewChoice) {
    test::TempDir game;
    test::write_file(file_of(game.path(), "sky"), "ram_mb = 9000\ntheme = 1\n[optional_mods]\nold = \"on\"\n");
    auto c = ServerConfig::load_or_default(game.path(), "sky", 6);
    c.optional_mods["jei"] = true;
    ASSERT_TRUE(c.save(game.path(), "sky").ok());
    EXPECT_EQ(test::read_file(file_of(game.path(), "sky")), golden("server_first_toggle.toml"));
}

// Here 6144 comes from the file, as the 2 GB requirement would give 2048. The unknown "theme" key
// is accepted on load but not carried into the saved text.
TEST(ServerSave, ExtraKeyIsGoneAfterTheNextSave) {
    test::TempDir game;
    test::write_file(file_of(game.path(), "sky"), "theme = 1\nram_mb = 6144\n[optional_mods]\njei = true\n");
    auto c = ServerConfig::load_or_default(game.path(), "sky", 2);
    ASSERT_TRUE(c.save(game.path(), "sky").ok());
    EXPECT_EQ(test::read_file(file_of(game.path(), "sky")), golden("server_first_toggle.toml"));
}

// Two kinds of failure are told apart by the error code: a file system failure carries one, while
// a key that cannot be written as UTF-8 leaves it empty and explains itself in text.
TEST(ServerSave, ReportsTheFolderAndWriterFailures) {
    test::TempDir game;
    test::write_file(game / "servers", "a file where the folder must go");
    auto r = ServerConfig{}.save(game.path(), "sky");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().code);

    ServerConfig bad;
    bad.optional_mods["\xff"] = true;
    auto w = bad.save(game / "other", "sky");
    ASSERT_FALSE(w.ok());
    EXPECT_FALSE(w.error().code) << "a writer failure is of the general kind";
    EXPECT_EQ(w.error().text(), "an optional mod's key is not valid UTF-8");
    // The refused key must not leave a partial or empty config file behind.
    EXPECT_FALSE(fs::exists(file_of(game / "other", "sky")));
}

// Every file below a folder with its content, to see that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Folders are recorded as well as files, so a stray empty folder shows up too. The map sorts
    // by path, which makes two snapshots comparable whatever order the iterator used.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out[e.path().string()] = e.is_regular_file() ? test::read_file(e.path()) : "<dir>";
    return out;
}

struct SlugCase {
    std::string slug;
};
void PrintTo(const SlugCase& c, std::ostream* os) {
    for (unsigned char ch : c.slug) {
        if (ch < 0x20) *os << "\\x" << std::hex << int(ch) << std::dec;
        else *os << ch;
    }
}

class HostileSlug : public ::testing::TestWithParam<SlugCase> {};

// Each of path, load and save must refuse the slug by itself. The decoys hold 9999, so a load that
// escaped would return that instead of 3 * 1024 = 3072, and a save that escaped would change the
// snapshot.
TEST_P(HostileSlug, NeverReachesTheFileSystem) {
    test::TempDir root;
    const fs::path game = root / "game";
    // Files where an escaping slug would lead: the game folder itself, "servers", and beside the game folder.
    test::write_file(game / "config.toml", "ram_mb = 9999\n");
    // This one is reached by "" and ".", the one in the game folder by "..", and the one beside
    // the game folder by "../..".
    test::write_file(game / "servers" / "config.toml", "ram_mb = 9999\n");
    test::write_file(root / "config.toml", "ram_mb = 9999\n");
    const auto before = snapshot(root.path());

    auto path = ServerConfig::path(game, GetParam().slug);
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error().code, std::make_error_code(std::errc::invalid_argument));
    EXPECT_FALSE(path.error().text().empty());

    auto loaded = ServerConfig::load_or_default(game, GetParam().slug, 3);
    EXPECT_EQ(loaded.ram_mb, 3072);
    EXPECT_TRUE(loaded.optional_mods.empty());

    ServerConfig c;
    c.optional_mods["jei"] = true;
    auto saved = c.save(game, GetParam().slug);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code, std::make_error_code(std::errc::invalid_argument));
    EXPECT_EQ(snapshot(root.path()), before);
}

// Backslashes and colons are refused on every platform, not only where they separate paths or name
// drives. The s suffix keeps the bytes after the NUL, without which the slug would be plain "sky".
INSTANTIATE_TEST_SUITE_P(Slugs, HostileSlug,
                         ::testing::Values(SlugCase{""}, SlugCase{"."}, SlugCase{".."}, SlugCase{"../.."},
                                           SlugCase{"../game"}, SlugCase{"a/b"}, SlugCase{"/abs"},
                                           SlugCase{"..\\..\\x"}, SlugCase{"a\\b"}, SlugCase{"C:"},
                                           SlugCase{"C:\\x"}, SlugCase{"sky:stream"}, SlugCase{"sky\0.."s},
                                           SlugCase{"sky\n"}));

TEST(ServerPath, IsTheSlugsFolderUnderServers) {
    auto p = ServerConfig::path("/games", "sky-block");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(*p, fs::path("/games/servers/sky-block/config.toml"));
}

}  // namespace
}  // namespace qm
