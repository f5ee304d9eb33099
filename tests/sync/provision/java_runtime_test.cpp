// The Java runtime stage: a real runtime (jlink from the installed JDK 17) mirrored from the real store, and
// the scripted double for the cases the store cannot play (folder markers, a failing download, odd keys).
#include "sync/java_runtime.hpp"

#include <gtest/gtest.h>

#include "java/discovery.hpp"
#include "provision_util.hpp"
#include "support/s3_test_util.hpp"
#include "store_double.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Ends in a slash, so relative keys such as "bin/java" are appended directly and keys under
// "windows/" do not match it.
const std::string kPrefix17 = "launcher/java/17/linux/";

// Puts the prefix in front of each relative path of the jlink runtime, so the store serves real
// bytes that can be compared and run after mirroring.
std::vector<test::S3Peer::Object> runtime_seed() {
    std::vector<test::S3Peer::Object> objects;
    for (const auto& f : test::jlink_runtime_files()) objects.push_back({kPrefix17 + f.key, f.bytes});
    // Another platform's runtime under a neighbouring prefix is never taken.
    objects.push_back({"launcher/java/17/windows/bin/java.exe", "MZ"});
    return objects;
}

using JavaStore = test::StoreSuite<runtime_seed>;

// Stops at the first empty result of try_recv instead of waiting for more, so it has to be called
// after the stage has returned.
std::vector<sync::SyncProgress> drain(Channel<sync::SyncProgress>::Receiver& rx) {
    std::vector<sync::SyncProgress> all;
    while (auto p = rx.try_recv()) all.push_back(*p);
    return all;
}

// rfind with start position 0 can match only at the very beginning of the message, and the bool is
// added as 0 or 1.
std::size_t count_starting(const std::vector<sync::SyncProgress>& all, const std::string& head) {
    std::size_t n = 0;
    for (const auto& p : all) n += p.message.rfind(head, 0) == 0;
    return n;
}

struct StageRun {
    Result<fs::path, std::string> result;
    std::vector<sync::SyncProgress> progress;
};

// Runs one stage to its end and then collects its messages. The sender is moved in, so no copy
// stays here that would keep the channel open and spoil the finished() check.
StageRun run_stage(const std::string& url, const sync::S3Auth& auth, const fs::path& game, std::uint32_t major) {
    auto [tx, rx] = Channel<sync::SyncProgress>::make(100);
    auto client = test::test_client();
    auto result = sync::ensure_java_runtime(client, url, auth, game, major, std::move(tx), test::peer_limits());
    auto progress = drain(rx);
    EXPECT_TRUE(rx.finished()) << "the stage keeps its sender";
    return {std::move(result), std::move(progress)};
}

// A stub runtime in the game folder's runtime folder that reports the given major version.
void stub_runtime(const fs::path& game, std::uint32_t folder, const std::string& version) {
    // The folder number and the reported version are separate arguments, so a test can put a
    // runtime that reports 11 into folder 17.
    auto exe = java::local_java_dir(game, folder) / "bin" / "java";
    // The text goes to stderr because that is where a real "java -version" prints its version.
    test::write_file(exe, "#!/bin/sh\necho 'openjdk version \"" + version + "\"' >&2\n");
    // A newly written file normally has no execute bit, and without one the script could not be
    // started.
    fs::permissions(exe, fs::perms::owner_all);
}

TEST_F(JavaStore, ColdMirrorGivesARuntimeThatRunsAndASecondRunFetchesNothing) {
    const auto n = test::jlink_runtime_files().size();
    auto cold = run_stage(peer_->base_url(), auth(), dir_.path(), 17);
    ASSERT_TRUE(cold.result) << cold.result.error();
    const auto java_dir = dir_ / "java" / "17";
    EXPECT_EQ(*cold.result, java_dir / "bin" / "java");
    // The bytes are compared before the runtime is started, so a wrong copy is reported by file
    // name and not just as a failed start.
    for (const auto& f : test::jlink_runtime_files()) EXPECT_EQ(test::read_file(java_dir / f.key), f.bytes) << f.key;
    auto ran = test::run({cold.result->string(), "-version"});
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_NE(ran.err.find("version \"17"), std::string::npos) << ran.err;

    ASSERT_FALSE(cold.progress.empty());
    EXPECT_EQ(cold.progress.front(), (sync::SyncProgress{"Java 17: проверка среды...", 0, 1}));
    // The last message carries n of n: all the checks and downloads are counted before the
    // executable is tried.
    EXPECT_EQ(cold.progress.back(), (sync::SyncProgress{"Java 17: проверка запуска...", n, n}));
    EXPECT_EQ(count_starting(cold.progress, "Java 17 (загрузка): "), n);
    // With 3 files this would be 1 + 3 + 3 + 1 = 8 messages.
    EXPECT_EQ(cold.progress.size(), 2 + 2 * n);  // start, one per check, one per download, the final check
    EXPECT_FALSE(fs::exists(dir_ / "java" / "17" / "bin" / "java.exe"));

    // The stamps are pushed back before the second run, so a file written again would get a fresh
    // time and fail is_aged, even if its bytes were the same.
    for (const auto& f : test::jlink_runtime_files()) test::age_file(java_dir / f.key);
    auto warm = run_stage(peer_->base_url(), auth(), dir_.path(), 17);
    ASSERT_TRUE(warm.result) << warm.result.error();
    EXPECT_EQ(count_starting(warm.progress, "Java 17 (загрузка): "), 0u);
    // The n checks still happen on a warm run; just the n download messages are gone.
    EXPECT_EQ(warm.progress.size(), 2 + n);
    for (const auto& f : test::jlink_runtime_files()) EXPECT_TRUE(test::is_aged(java_dir / f.key)) << f.key;
}

TEST_F(JavaStore, StrayFilesGoAndADamagedFileIsFetchedAgain) {
    ASSERT_TRUE(run_stage(peer_->base_url(), auth(), dir_.path(), 17).result);
    const auto java_dir = dir_ / "java" / "17";
    test::write_file(java_dir / "lib" / "extra.jar", "stray");
    test::write_file(java_dir / "old" / "deep" / "file", "stray");
    // The name is a listed one, so this file is not a stray: its content no longer matches the
    // store and it has to be fetched, not deleted.
    test::write_file(java_dir / "lib" / "libjava.so", "cut");
    // Capturing starts after the first run, so the messages found below come from the repair.
    test::LogCapture logs;
    auto again = run_stage(peer_->base_url(), auth(), dir_.path(), 17);
    ASSERT_TRUE(again.result) << again.result.error();
    EXPECT_FALSE(fs::exists(java_dir / "lib" / "extra.jar"));
    EXPECT_FALSE(fs::exists(java_dir / "old" / "deep" / "file"));
    EXPECT_NE(logs.text().find("Удаление постороннего файла из Java 17: " + (java_dir / "lib" / "extra.jar").string()),
              std::string::npos);
    // The last message is the launch check, so the download is the one before it. Its 1 of 1 shows
    // that the damaged file alone was queued.
    EXPECT_EQ(again.progress.at(again.progress.size() - 2), (sync::SyncProgress{"Java 17 (загрузка): lib/libjava.so", 1, 1}));
    // The JVM loads libjava.so at startup, so a successful run also proves that the cut library
    // was restored.
    EXPECT_EQ(test::run({again.result->string(), "-version"}).code, 0);
}

TEST_F(JavaStore, StoreDownUsesAMatchingLocalRuntimeAndRefusesAWrongOne) {
    ASSERT_TRUE(run_stage(peer_->base_url(), auth(), dir_.path(), 17).result);
    test::LogCapture logs;
    // Same game folder as the run above, so a complete runtime 17 is already on disk when the
    // listing fails.
    auto offline = run_stage(test::dead_store_url(), auth(), dir_.path(), 17);
    ASSERT_TRUE(offline.result) << offline.result.error();
    EXPECT_EQ(*offline.result, dir_ / "java" / "17" / "bin" / "java");
    EXPECT_NE(logs.text().find("), используется существующая среда Java 17"), std::string::npos) << logs.text();
    EXPECT_NE(logs.text().find("Не удалось связаться с S3 (Не удалось получить список файлов с сервера"), std::string::npos);
    // Without a listing there are no files to check or download, so no per-file messages follow.
    EXPECT_EQ(offline.progress.size(), 1u);

    test::TempDir other;
    // The executable exists in the expected folder and runs, but reports 11. This shows that the
    // fallback compares the version and does not settle for the file being there.
    stub_runtime(other.path(), 17, "11.0.2");
    auto wrong = run_stage(test::dead_store_url(), auth(), other.path(), 17);
    ASSERT_FALSE(wrong.result);
    // Just the start of the text is compared, since what follows the colon depends on how the
    // connection failed.
    EXPECT_EQ(wrong.result.error().rfind("Не удалось получить список файлов с сервера после 3 попыток: ", 0), 0u)
        << wrong.result.error();

    test::TempDir empty;
    EXPECT_FALSE(run_stage(test::dead_store_url(), auth(), empty.path(), 17).result);
}

TEST_F(JavaStore, NoRuntimeInTheStoreFallsBackOrFails) {
    test::LogCapture logs;
    // The seed holds objects for major 17, so the listing for 21 succeeds and is empty. That is a
    // different path from a store that cannot be reached.
    auto missing = run_stage(peer_->base_url(), auth(), dir_.path(), 21);
    ASSERT_FALSE(missing.result);
    EXPECT_EQ(missing.result.error(), "Среда Java 21 для linux не найдена на сервере. Обратитесь к администрации.");
    // The log names the prefix that was searched, while the returned error leaves it out.
    EXPECT_NE(logs.text().find("Среда Java 21 для linux не найдена на сервере (префикс 'launcher/java/21/linux/')"),
              std::string::npos);

    // The same empty listing now meets a local runtime that reports 21, and the failure turns into
    // a fallback. The log capture spans both runs, but the two texts differ, so neither can stand
    // in for the other.
    stub_runtime(dir_.path(), 21, "21.0.1");
    auto present = run_stage(peer_->base_url(), auth(), dir_.path(), 21);
    ASSERT_TRUE(present.result) << present.result.error();
    EXPECT_NE(logs.text().find("В S3 нет файлов для Java 21 (launcher/java/21/linux/), используется существующая среда"),
              std::string::npos);
}

// ---- the scripted double -----------------------------------------------------------------------------------

const std::string kStubJava = "#!/bin/sh\necho 'openjdk version \"17.0.9\"' >&2\n";

// The listing reader drops folder markers, so a prefix that holds only markers reads as an empty one.
TEST(JavaStage, OnlyFolderMarkersReadAsNoRuntime) {
    test::StoreDouble store(test::StoreDouble::Objects{{kPrefix17, {""}}, {kPrefix17 + "bin/", {""}}});
    test::TempDir game;
    auto run = run_stage(store.base_url(), test::test_auth(), game.path(), 17);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error(), "Среда Java 17 для linux не найдена на сервере. Обратитесь к администрации.");
    EXPECT_EQ(store.object_requests(), 0u);
    // The stage ends after its opening message: no file is checked once the listing proves empty.
    EXPECT_EQ(run.progress, (std::vector<sync::SyncProgress>{{"Java 17: проверка среды...", 0, 1}}));
}

TEST(JavaStage, OneFailedDownloadEndsTheStageWithItsText) {
    std::map<std::string, test::StoreDouble::Object> objects{{kPrefix17 + "bin/java", {kStubJava}}};
    // Gives keys f100 to f138, which with bin/java makes 40 objects, well above the limit of 16
    // requests checked below.
    for (int i = 0; i < 39; ++i) objects[kPrefix17 + "lib/f" + std::to_string(100 + i)] = {"x"};
    // The object appears in the listing but its download answers 404, so the failure comes in the
    // middle of the batch and not at the listing.
    objects[kPrefix17 + "lib/f120"].listed_only = true;
    // The 40 ms delay keeps requests open long enough to overlap; with instant answers the peak
    // count could stay at 1.
    test::StoreDouble store(objects, std::chrono::milliseconds(40));
    test::TempDir game;
    auto run = run_stage(store.base_url(), test::test_auth(), game.path(), 17);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error(), "Файл '" + kPrefix17 + "lib/f120' не найден на сервере (HTTP 404)");
    EXPECT_EQ(count_starting(run.progress, "Java 17: проверка запуска"), 0u);  // the executable is not looked for
    EXPECT_LE(store.max_in_flight(), 16u);
    // The lower bound shows that downloads run in parallel; the upper one alone would also pass if
    // they ran one by one.
    EXPECT_GE(store.max_in_flight(), 2u);
}

TEST(JavaStage, BackslashKeysLandAsSlashesAndEscapingKeysAreRefused) {
    // With its separators turned, the last key reads "bin/../../../x", which counted from java/17
    // would land in the game folder itself. A check that looked at "/" alone would miss it.
    test::StoreDouble store(test::StoreDouble::Objects{{kPrefix17 + "bin\\java", {kStubJava}},
                             {kPrefix17 + "lib\\security\\java.security", {"conf"}},
                             {kPrefix17 + "../../../../escaped", {"bad"}},
                             {kPrefix17 + "bin/..\\..\\..\\x", {"bad"}}});
    test::TempDir game;
    auto run = run_stage(store.base_url(), test::test_auth(), game.path(), 17);
    ASSERT_TRUE(run.result) << run.result.error();
    EXPECT_EQ(*run.result, game / "java" / "17" / "bin" / "java");
    EXPECT_EQ(test::read_file(game / "java" / "17" / "lib" / "security" / "java.security"), "conf");
    // Two of the four keys reach the check, so the escaping ones are dropped earlier, without
    // failing the stage.
    EXPECT_EQ(count_starting(run.progress, "Java 17: валидация..."), 2u);
    EXPECT_EQ(store.object_requests(), 2u);
    EXPECT_FALSE(fs::exists(game / "escaped"));
    EXPECT_FALSE(fs::exists(game.path().parent_path() / "escaped"));
}

TEST(JavaStage, TwoKeysThatNameOneFileAreFetchedOnceTheLaterOne) {
    // The added shell comment leaves the script runnable but changes its bytes, so the file on
    // disk tells which key was taken.
    const std::string later = kStubJava + "# the later key\n";
    // In byte order "bin/java" lists before "bin\\java".
    test::StoreDouble store(
        test::StoreDouble::Objects{{kPrefix17 + "bin/java", {kStubJava}}, {kPrefix17 + "bin\\java", {later}}});
    test::TempDir game;
    auto run = run_stage(store.base_url(), test::test_auth(), game.path(), 17);
    ASSERT_TRUE(run.result) << run.result.error();
    // The request uses the key exactly as listed, backslash included, although the file lands
    // under a path with slashes.
    EXPECT_EQ(store.fetched(), (std::vector<std::string>{kPrefix17 + "bin\\java"}));
    EXPECT_EQ(test::read_file(game / "java" / "17" / "bin" / "java"), later);
}

TEST(JavaStage, AnExecutableThatDoesNotRunIsRefused) {
    // The download itself succeeds; the script's exit code of 1 is what makes the launch check
    // fail.
    test::StoreDouble store(test::StoreDouble::Objects{{kPrefix17 + "bin/java", {"#!/bin/sh\necho 'Error: no libjvm' >&2\nexit 1\n"}}});
    test::TempDir game;
    auto run = run_stage(store.base_url(), test::test_auth(), game.path(), 17);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error(),
              "Ошибка проверки исполняемого файла Java по пути " + (game / "java" / "17" / "bin" / "java").string());
}

}  // namespace
}  // namespace qm
