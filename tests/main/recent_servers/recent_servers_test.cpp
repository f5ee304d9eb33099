/*
 * Checks the list of remembered servers: reading it from JSON, moving a slug to the front, finding
 * the slugs in a catalog and writing the list back to disk. Loading and recording are driven by
 * tables, where a row holds the input and the exact list or error expected. Tests that touch files
 * work in a temporary folder of their own, except the Windows one, so their order does not matter.
 * The save tests compare the bytes on disk and then often read them back through load_from. The
 * last tests go through load and save, which find the same file below the legacy data folder.
 */
#include "main/recent_servers.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/known_folders.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using recent_servers::ContentError;
using recent_servers::RecentServers;
using Slugs = std::vector<std::string>;

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "more than four"
// becomes "more_than_four". Two rows must not map to the same name, since duplicates are rejected.
// The cast matters because isalnum is undefined for a negative char.
std::string test_name(const std::string& text) {
    std::string n;
    for (char ch : text) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
}

// An absent `content` and an empty one are different cases: without a file the load gives an empty
// list, while a file of zero bytes is an UnexpectedEof error.
struct LoadCase {
    std::string name;
    std::optional<std::string> content;  // nothing: no file
    std::optional<Slugs> slugs;          // nothing: an error of `error_code`
    std::error_code error_code = {};
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class Load : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Load, CleansTheListOrNamesTheFault) {
    const auto& c = GetParam();
    test::TempDir dir;
    if (c.content) test::write_file(dir / "recent_servers.json", *c.content);
    auto r = RecentServers::load_from(dir / "recent_servers.json");
    if (c.slugs) {
        // An ASSERT returns from the test at once, so the list is not read from a failed result.
        ASSERT_TRUE(r.ok()) << r.error().text();
        EXPECT_EQ(r->slugs, *c.slugs);
    } else {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, c.error_code) << r.error().text();
        EXPECT_FALSE(r.error().text().empty());
    }
}

// The limit of four counts cleaned entries. In "duplicates and blanks" the blank and the second
// "a" go first, leaving a, b, c, d, e, and then "e" is cut; cutting first would have left only a
// and b. Slugs are compared exactly, so " a", "a", "A" and "a " are four different ones. Text that
// ends too early is UnexpectedEof, while text that is wrong before its end is InvalidData.
INSTANTIATE_TEST_SUITE_P(
    Files, Load,
    ::testing::Values(
        LoadCase{"no file", std::nullopt, Slugs{}},
        LoadCase{"duplicates and blanks", R"({"slugs": ["a", "", "b", "a", "c", "d", "e"]})", Slugs{"a", "b", "c", "d"}},
        LoadCase{"more than four", R"({"slugs": ["a", "b", "c", "d", "e", "f"]})", Slugs{"a", "b", "c", "d"}},
        LoadCase{"white space and case count", R"({"slugs": [" a", "a", "A", "a "]})", Slugs{" a", "a", "A", "a "}},
        LoadCase{"unknown member, no slugs", R"({"other": 1})", Slugs{}},
        LoadCase{"slugs null", R"({"slugs": null})", std::nullopt, ContentError::InvalidData},
        LoadCase{"slugs twice", R"({"slugs": ["a"], "slugs": ["b"]})", std::nullopt, ContentError::InvalidData},
        LoadCase{"a number among the slugs", R"({"slugs": ["a", 1]})", std::nullopt, ContentError::InvalidData},
        LoadCase{"broken", R"({"slugs": [a]})", std::nullopt, ContentError::InvalidData},
        LoadCase{"not an object", R"(["a"])", std::nullopt, ContentError::InvalidData},
        LoadCase{"not UTF-8", "{\"slugs\": [\"\xff\"]}", std::nullopt, ContentError::InvalidData},
        LoadCase{"truncated inside a slug", R"({"slugs": ["a", "b)", std::nullopt, ContentError::UnexpectedEof},
        LoadCase{"truncated after a comma", R"({"slugs": ["a",)", std::nullopt, ContentError::UnexpectedEof},
        LoadCase{"empty file", "", std::nullopt, ContentError::UnexpectedEof}),
    [](const auto& info) { return test_name(info.param.name); });

// Only a missing file counts as an empty list. A path that exists but cannot be read as a file
// keeps the system's error code.
TEST(Load, AFolderInPlaceOfTheFileIsAnIoError) {
    test::TempDir dir;
    fs::create_directories(dir / "recent_servers.json");
    auto r = RecentServers::load_from(dir / "recent_servers.json");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, std::errc::is_a_directory);
}

struct RecordCase {
    std::string name;
    Slugs before;
    std::string slug;
    Slugs after;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class Record : public ::testing::TestWithParam<RecordCase> {};

// Works on the list in memory alone; record writes no file.
TEST_P(Record, PutsTheSlugFirstAndKeepsFour) {
    RecentServers list{GetParam().before};
    list.record(GetParam().slug);
    EXPECT_EQ(list.slugs, GetParam().after);
}

// Recording "x" into a full list pushes "d" out, but recording "c", already third, only moves it,
// so "d" stays. An empty slug changes nothing, and a leading space makes a different slug.
INSTANTIATE_TEST_SUITE_P(
    Lists, Record,
    ::testing::Values(RecordCase{"new slug into a full list", {"a", "b", "c", "d"}, "x", {"x", "a", "b", "c"}},
                      RecordCase{"slug already there", {"a", "b", "c", "d"}, "c", {"c", "a", "b", "d"}},
                      RecordCase{"empty slug", {"a", "b"}, "", {"a", "b"}},
                      RecordCase{"into the empty list", {}, "a", {"a"}},
                      RecordCase{"leading space differs", {"a"}, " a", {" a", "a"}}),
    [](const auto& info) { return test_name(info.param.name); });

TEST(CatalogIndices, GivesFirstPositionsInRememberedOrder) {
    RecentServers list{{"x", "b", "a"}};
    // "x" is not in the catalog and is skipped without leaving a gap; "b" is at 1 and "a" at 0, so
    // the result follows the list's order, not the catalog's.
    EXPECT_EQ(list.catalog_indices(std::vector<std::string>{"a", "b", "c"}), (std::vector<std::size_t>{1, 0}));
    // "a" stands at 1 and 2 and gives only the first position.
    EXPECT_EQ(list.catalog_indices(std::vector<std::string>{"c", "a", "a", "b"}), (std::vector<std::size_t>{3, 1}));
    EXPECT_TRUE(list.catalog_indices(std::vector<std::string>{}).empty());
}

// rfind with position 0 can match only at the start of the name, which makes it a prefix test.
// Only the folder itself is searched, not its subfolders.
bool has_temp_files(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".recent_servers-", 0) == 0) return true;
    return false;
}

TEST(Save, WritesPrettyJsonAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    auto path = dir / "deep" / "folder" / "recent_servers.json";
    // Neither folder exists yet, so the save has to create both. The outer parentheses keep the
    // macro from splitting its argument at the comma inside the braces.
    ASSERT_TRUE((RecentServers{{"a", "b"}}.save_to(path)).ok());
    EXPECT_EQ(test::read_file(path), "{\n  \"slugs\": [\n    \"a\",\n    \"b\"\n  ]\n}");
    // Saving over an existing file replaces it whole; nothing of the longer text remains.
    ASSERT_TRUE(RecentServers{}.save_to(path).ok());
    EXPECT_EQ(test::read_file(path), "{\n  \"slugs\": []\n}");
    EXPECT_FALSE(has_temp_files(path.parent_path()));
    auto back = RecentServers::load_from(path);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back->slugs.empty());
}

// The list tells which servers the player uses: the file and the folders made for it are the user's alone, and
// a file of an earlier version that others could read is replaced by one they cannot.
TEST(Save, TheFileAndTheFoldersMadeForItAreTheUsersAlone) {
    test::TempDir dir;
    auto path = dir / "data" / "sub" / "recent_servers.json";
    ASSERT_TRUE((RecentServers{{"a"}}.save_to(path)).ok());
    EXPECT_TRUE(test::users_alone(path));
    EXPECT_TRUE(test::users_alone(dir / "data"));
    EXPECT_TRUE(test::users_alone(dir / "data" / "sub"));

    test::open_to_everyone(path);
    // Proves that the file really was opened to others; otherwise the check after the next save
    // would pass without showing anything.
    ASSERT_FALSE(test::users_alone(path));
    ASSERT_TRUE((RecentServers{{"b"}}.save_to(path)).ok());
    EXPECT_TRUE(test::users_alone(path));
    EXPECT_EQ(RecentServers::load_from(path)->slugs, Slugs{"b"});
}

TEST(Save, ARoundTripKeepsTheList) {
    test::TempDir dir;
    // Text outside ASCII and a leading space must both survive, since either would make a
    // different slug if changed.
    RecentServers list{{"сервер", " a", "b"}};
    ASSERT_TRUE(list.save_to(dir / "r.json").ok());
    auto back = RecentServers::load_from(dir / "r.json");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, list);
}

TEST(Save, AFailedRenameKeepsTheOldFileAndRemovesTheTemporaryOne) {
    test::TempDir dir;
    auto path = dir / "recent_servers.json";
    ASSERT_TRUE((RecentServers{{"old"}}.save_to(path)).ok());
    std::string before = test::read_file(path);
    fs::path temp_seen;
    // The rename step is passed in as a callable, so it can fail after the temporary file is
    // complete, a moment that is hard to reach with a real file system.
    auto r = recent_servers::detail::save_to(RecentServers{{"new"}}, path, [&](const fs::path& from, const fs::path&) {
        // Kept for the checks on the name below, which run when the file itself is already gone.
        temp_seen = from;
        EXPECT_EQ(test::read_file(from), "{\n  \"slugs\": [\n    \"new\"\n  ]\n}");  // written whole before the rename
        return std::make_error_code(std::errc::io_error);
    });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, std::errc::io_error);
    EXPECT_EQ(test::read_file(path), before);
    EXPECT_FALSE(has_temp_files(dir.path()));
    // ".recent_servers-" + a hyphenated version-4 UUID + ".tmp"
    std::string name = temp_seen.filename().string();
    ASSERT_EQ(name.size(), 16u + 36u + 4u) << name;
    // The groups of a UUID have 8, 4, 4, 4 and 12 digits, so the third starts at 8 + 1 + 4 + 1 =
    // 14, and its first digit is the version.
    EXPECT_EQ(name[16 + 14], '4') << name;
    // The temporary file lies beside its target because a rename cannot cross file systems.
    EXPECT_EQ(temp_seen.parent_path(), dir.path());
}

TEST(Save, ARenameOntoAFolderFailsAndTheFolderStays) {
    test::TempDir dir;
    auto path = dir / "recent_servers.json";
    // Makes recent_servers.json a folder with something in it, which a file cannot replace.
    test::write_file(path / "inside", "kept");
    auto r = RecentServers{{"a"}}.save_to(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(test::read_file(path / "inside"), "kept");
    EXPECT_FALSE(has_temp_files(dir.path()));
}

TEST(Save, AFileWithoutParentFolderIsRefused) {
    // A bare file name has an empty parent_path, and the save refuses it instead of falling back
    // to the current folder.
    auto r = RecentServers{{"a"}}.save_to("recent_servers.json");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "У файла истории нет родительского каталога");
}

TEST(Save, AParentThatCannotBeCreatedIsTheError) {
    test::TempDir dir;
    // A regular file stands where the parent folder would have to be, so creating the folder fails
    // before there is anything to rename.
    test::write_file(dir / "file", "x");
    auto r = RecentServers{{"a"}}.save_to(dir / "file" / "recent_servers.json");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, std::errc::not_a_directory);
}

#ifdef _WIN32
// On Windows the legacy data folder is below the known folder of the local application data.
TEST(LegacyFolder, SaveAndLoadUseTheLocalApplicationData) {
    auto local = platform::local_app_data_dir();
    ASSERT_TRUE(local.has_value());
    const auto file = *local / "QuillMarsh" / "QuillMarsh Launcher" / "data" / "recent_servers.json";
    // This test writes to the account's real folder, so a file already there stops it before the
    // save could overwrite it.
    ASSERT_FALSE(fs::exists(file)) << "left by another run";
    const auto folders = config::DataFolders::from_environment();
    ASSERT_TRUE(RecentServers::save(RecentServers{{"a", "b"}}, folders).ok());
    EXPECT_TRUE(fs::exists(file));
    auto back = RecentServers::load(folders);
    fs::remove_all(file.parent_path().parent_path().parent_path());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->slugs, (Slugs{"a", "b"}));
}
#endif

TEST(LegacyFolder, SaveAndLoadUseTheLegacyDataFolderOfTheFolders) {
    test::TempDir dir;
    const auto folders = config::DataFolders::inside(dir.path());
    ASSERT_TRUE(RecentServers::save(RecentServers{{"a", "b"}}, folders).ok());
    EXPECT_TRUE(fs::exists(folders.legacy->data_dir / "recent_servers.json"));
    // The list belongs to the legacy data folder alone; the root gets no copy.
    EXPECT_FALSE(fs::exists(folders.root / "recent_servers.json"));
    auto back = RecentServers::load(folders);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->slugs, (Slugs{"a", "b"}));
}

TEST(LegacyFolder, WithoutItLoadAndSaveFail) {
    test::TempDir dir;
    auto folders = config::DataFolders::inside(dir.path());
    folders.legacy.reset();
    auto loaded = RecentServers::load(folders);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().text(), "Не удалось определить каталог QuillMarsh");
    auto saved = RecentServers::save(RecentServers{{"a"}}, folders);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Не удалось определить каталог QuillMarsh");
    // The failed save must not have created a folder or file on its way to the error.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace qm
