// Files on Windows: the swap of a running executable (renamed aside, a new file moved into its place), the
// durable replace, new files that never reuse what is at their path, and the owner-only access list.
#include "platform/durable_file.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <type_traits>

#include "fixture.hpp"

#include "platform/platform.hpp"
#include "platform/private_file.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(RunningExecutable, IsRenamedAsideAndReplaced) {
    test::TempDir dir;
    const fs::path app = dir / L"Лаунчер.exe";
    ASSERT_TRUE(::CopyFileW(test::probe_program().c_str(), app.c_str(), TRUE)) << ::GetLastError();
    test::Process running({.args = {test::utf8(app), "self", test::utf8(dir / "go")}});
    ASSERT_TRUE(running.wait_for_output("started", 30s)) << running.out() << running.err();

    // The running file cannot be replaced in place, but it can be renamed; then a new file takes its name.
    const fs::path aside = dir / L"Лаунчер.bak";
    ASSERT_TRUE(::MoveFileExW(app.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        << ::GetLastError();
    const std::string candidate = test::read_file(test::probe_program());
    ASSERT_FALSE(platform::replace_file_synced(app, dir / L"Лаунчер.new.exe", candidate));
    EXPECT_FALSE(fs::exists(dir / L"Лаунчер.new.exe"));
    test::write_file(dir / "go", "");

    ASSERT_TRUE(running.wait(30s));
    // The start-up path names the new file: the running program's path is no longer known.
    EXPECT_EQ(running.out(), "started\nunknown\nanother file\n");
    EXPECT_EQ(test::run({test::utf8(app), "bytes", "6f6b"}).out, "ok\n");
}

TEST(RunningExecutable, KnowsItsOwnPath) {
    auto self = platform::executable_path();
    ASSERT_TRUE(self);
    EXPECT_TRUE(platform::is_running_image(*self));
    EXPECT_FALSE(platform::is_running_image(test::probe_program()));
}

TEST(DurableFile, ReplaceWritesTheWholeFileAndLeavesNoTemporary) {
    test::TempDir dir;
    test::write_file(dir / "settings.toml", "old and much longer");
    ASSERT_FALSE(platform::replace_file_synced(dir / "settings.toml", dir / "settings.tmp", "new"));
    EXPECT_EQ(test::read_file(dir / "settings.toml"), "new");
    EXPECT_FALSE(fs::exists(dir / "settings.tmp"));
}

TEST(DurableFile, ANewFileNeverOpensWhatIsAtItsPath) {
    test::TempDir dir;
    test::write_file(dir / "taken", "kept");
    auto file = platform::NewFile::create(dir / "taken");
    ASSERT_FALSE(file);
    EXPECT_EQ(test::read_file(dir / "taken"), "kept");
    // A failed replace leaves the target and removes nothing that was not its own.
    EXPECT_TRUE(platform::replace_file_synced(dir / "target", dir / "taken", "new"));
    EXPECT_EQ(test::read_file(dir / "taken"), "kept");
    EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST(DurableFile, FoldersAreMadeBelowTheRootAndAFileInTheWayIsReported) {
    test::TempDir dir;
    auto made = platform::create_folders_below(dir / "root", fs::path("a") / L"б" / "c");
    ASSERT_TRUE(made) << test::utf8(made.error().folder) << ": " << made.error().code.message();
    EXPECT_TRUE(fs::is_directory(dir / "root" / "a" / L"б" / "c"));
    test::write_file(dir / "root" / "file", "x");
    auto failed = platform::create_folders_below(dir / "root", fs::path("file") / "below");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, std::make_error_code(std::errc::not_a_directory));
    EXPECT_EQ(failed.error().folder, dir / "root" / "file");
}

TEST(DurableFile, WritesPieceByPieceAndFlushes) {
    test::TempDir dir;
    auto file = platform::DurableFile::create(dir / "game.jar", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->write("ab"));
    ASSERT_FALSE(file->write("cd"));
    ASSERT_FALSE(file->finish());
    EXPECT_EQ(test::read_file(dir / "game.jar"), "abcd");
}

// The folder flush after a rename: the working folder when the path is empty (a marker named without a
// folder), and the errors that the updater's common code gets on Linux too for a file and for nothing there.
struct SyncCase {
    const char* name;
    fs::path below;  // below the temporary folder, which holds the folder "logs" and the file "settings.toml"
    std::optional<std::errc> expected;  // none: success
};
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }
class FolderFlush : public ::testing::TestWithParam<SyncCase> {};

TEST_P(FolderFlush, SucceedsForAFolderOnly) {
    test::TempDir dir;
    fs::create_directory(dir / "logs");
    test::write_file(dir / "settings.toml", "x");
    const auto& c = GetParam();
    const auto code = platform::sync_folder(c.below.empty() ? fs::path() : dir / c.below);
    if (c.expected) {
        EXPECT_EQ(code, *c.expected) << code.value() << " " << code.message();
    } else {
        EXPECT_FALSE(code) << code.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    DurableFile, FolderFlush,
    ::testing::Values(SyncCase{"folder", "logs", std::nullopt}, SyncCase{"working_folder", "", std::nullopt},
                      SyncCase{"file", "settings.toml", std::errc::not_a_directory},
                      SyncCase{"missing", "missing", std::errc::no_such_file_or_directory},
                      SyncCase{"missing_parent", fs::path("missing") / "logs", std::errc::no_such_file_or_directory}),
    [](const auto& info) { return std::string(info.param.name); });

// The two files written piece by piece, for the test of their move assignment.
struct NewFileKind {
    using File = platform::NewFile;
    static Result<File, std::error_code> create(const fs::path& p) { return File::create(p); }
    static std::error_code finish(File& f) { return f.close(); }
};
struct DurableFileKind {
    using File = platform::DurableFile;
    static Result<File, std::error_code> create(const fs::path& p) {
        return File::create(p, fs::perms::owner_read | fs::perms::owner_write);
    }
    static std::error_code finish(File& f) { return f.finish(); }
};
struct KindName {
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, NewFileKind> ? "NewFile" : "DurableFile";
    }
};
template <class Kind>
class FileAssignment : public ::testing::Test {};
using FileKinds = ::testing::Types<NewFileKind, DurableFileKind>;
TYPED_TEST_SUITE(FileAssignment, FileKinds, KindName);

// While a file is open (shared for reading only) it cannot be renamed: that tells an open handle from a closed one.
bool can_rename(const fs::path& from, const fs::path& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

TYPED_TEST(FileAssignment, ClosesTheOldFileAndTakesTheNew) {
    test::TempDir dir;
    auto target = TypeParam::create(dir / "old");
    auto source = TypeParam::create(dir / "new");
    ASSERT_TRUE(target);
    ASSERT_TRUE(source);
    ASSERT_FALSE(target->write("old"));
    ASSERT_FALSE(source->write("new"));
    ASSERT_FALSE(can_rename(dir / "old", dir / "old.moved"));

    *target = std::move(*source);
    EXPECT_TRUE(can_rename(dir / "old", dir / "old.moved")) << ::GetLastError();
    EXPECT_FALSE(can_rename(dir / "new", dir / "new.moved"));
    EXPECT_TRUE(source->write("lost"));  // the moved-from object holds no file
    ASSERT_FALSE(target->write(" and more"));
    ASSERT_FALSE(TypeParam::finish(*target));
    EXPECT_EQ(test::read_file(dir / "new"), "new and more");
    EXPECT_EQ(test::read_file(dir / "old.moved"), "old");
}

TEST(PrivateFiles, AreOpenToTheUserAlone) {
    test::TempDir dir;
    const fs::path folder = dir / L"данные" / "logs";
    auto made = platform::create_private_folders(folder);
    ASSERT_FALSE(made) << made.message();
    EXPECT_TRUE(test::users_alone(folder));
    EXPECT_TRUE(test::users_alone(folder.parent_path()));

    // A file of an earlier version, open to everyone, is narrowed as it is opened.
    test::write_file(dir / "settings.toml", "old");
    ASSERT_FALSE(test::users_alone(dir / "settings.toml"));
    std::FILE* f = platform::open_private_file(dir / "settings.toml");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(test::read_file(dir / "settings.toml"), "new");
    EXPECT_TRUE(test::users_alone(dir / "settings.toml"));

    auto created = platform::NewFile::create(dir / "session.json", platform::Readers::OwnerOnly);
    ASSERT_TRUE(created);
    ASSERT_FALSE(created->close());
    EXPECT_TRUE(test::users_alone(dir / "session.json"));
    auto shared = platform::NewFile::create(dir / "options.txt", platform::Readers::Everyone);
    ASSERT_TRUE(shared);
    ASSERT_FALSE(shared->close());
    EXPECT_FALSE(test::users_alone(dir / "options.txt"));
}

TEST(PrivateFiles, AppendingKeepsWhatWasThere) {
    test::TempDir dir;
    for (const char* line : {"one\n", "two\n"}) {
        std::FILE* f = platform::open_private_file(dir / "launcher.log", true);
        ASSERT_NE(f, nullptr);
        std::fputs(line, f);
        std::fclose(f);
    }
    EXPECT_EQ(test::read_file(dir / "launcher.log"), "one\ntwo\n");
}

}  // namespace
}  // namespace qm
