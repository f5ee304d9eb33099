// The assets stage: about a thousand objects from the scripted double (which counts the requests in flight),
// the marker and its skip, truncated files, failures; and a small index through the real store.
#include "sync/assets.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "provision_util.hpp"
#include "support/s3_test_util.hpp"
#include "store_double.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Runs sync_assets against a scripted store, and once against a real one, then checks what is on
// disk, what was asked of the store and which progress was reported. The tests go through
// run_assets, which owns the progress channel and the thread that empties it. The marker file
// .synced_1.20.1 carries state from one run to the next: it is written after a full success and
// lets a later run return without a request, as long as the index file is there too. Several runs
// on one folder therefore take different paths.
const std::string kId = "1.20.1";
const std::string kPrefix = "launcher/assets/1.20.1/";
// Counts the index too: 999 assets and one index file. S3 lists up to 1000 keys a page by default,
// so a larger number could need a second listing request and upset the counts below.
constexpr int kObjects = 1000;

// The folder is the index modulo 256 in hex: 5 gives objects/05/obj0005, and 300 gives
// objects/2c/obj0300, since 300 - 256 = 44.
std::string object_key(int i) { return kPrefix + "objects/" + fmt::format("{:02x}/obj{:04}", i % 256, i); }

std::map<std::string, test::StoreDouble::Object> thousand_objects() {
    std::map<std::string, test::StoreDouble::Object> objects{{kPrefix + "indexes/1.20.1.json", {"{\"objects\":{}}"}}};
    // Lengths run from 1 to 97 bytes, so no object is empty: index 5 has 6 bytes and index 6 has
    // 7, which the truncation checks rely on.
    for (int i = 0; i < kObjects - 1; ++i) objects[object_key(i)] = {std::string(static_cast<std::size_t>(1 + i % 97), 'a')};
    return objects;
}

// Runs the stage while a reader drains the progress, as the launch's forwarder does.
struct AssetsRun {
    Result<Unit, std::string> result = ok();
    std::vector<sync::SyncProgress> progress;
};

AssetsRun run_assets(const std::string& url, const sync::S3Auth& auth, const fs::path& assets_dir,
                     const sync::S3Limits& limits = test::short_limits()) {
    // The channel holds 50 reports and a full one drops what comes next, so the reader has to keep
    // draining it for a test to see all 1000.
    auto [tx, rx] = Channel<sync::SyncProgress>::make(50);
    AssetsRun run;
    std::thread reader([&, rx = std::move(rx)]() mutable {
        while (auto p = rx.recv()) run.progress.push_back(*p);
    });
    auto client = test::test_client();
    run.result = sync::sync_assets(client, url, auth, kId, assets_dir, tx, limits);
    { auto done = std::move(tx); }  // the launch closes the channel after the stage
    // The reader leaves its loop once the channel is closed and empty, so the sender must be gone
    // before this join or it would wait for ever. After the join no other thread touches progress
    // and it can be returned.
    reader.join();
    return run;
}

TEST(AssetsStage, ColdRunOfAThousandObjectsThirtyTwoAtATimeThenTheMarkerSkipsTheStore) {
    // Each answer takes long enough for all 32 workers to be inside a request at once, even on a loaded machine.
    test::StoreDouble store(thousand_objects(), std::chrono::milliseconds(60));
    test::TempDir game;
    const auto assets = game / "assets" / kId;
    auto cold = run_assets(store.base_url(), test::test_auth(), assets);
    ASSERT_TRUE(cold.result) << cold.result.error();
    EXPECT_EQ(store.object_requests(), static_cast<std::size_t>(kObjects));
    EXPECT_EQ(store.max_in_flight(), 32u);
    EXPECT_EQ(test::read_file(assets / ".synced_1.20.1"), "ok");
    EXPECT_EQ(test::read_file(assets / "objects" / "05" / "obj0005"), std::string(6, 'a'));

    std::set<std::uint64_t> done;
    for (const auto& p : cold.progress) {
        EXPECT_EQ(p.total, static_cast<std::uint64_t>(kObjects));
        done.insert(p.done);
    }
    // A thousand reports with a thousand different counts, the highest being 1000: none was
    // dropped and no two workers reported the same count.
    EXPECT_EQ(cold.progress.size(), static_cast<std::size_t>(kObjects));
    EXPECT_EQ(done.size(), static_cast<std::size_t>(kObjects));
    EXPECT_EQ(*done.rbegin(), static_cast<std::uint64_t>(kObjects));

    test::LogCapture logs;
    auto warm = run_assets(store.base_url(), test::test_auth(), assets);
    ASSERT_TRUE(warm.result);
    EXPECT_EQ(store.listing_requests(), 1u);  // nothing asked of the store
    EXPECT_TRUE(warm.progress.empty());
    EXPECT_NE(logs.text().find("Ресурсы Minecraft 1.20.1 уже полностью синхронизированы, повторная проверка пропущена"),
              std::string::npos);

    // Without the marker: a truncated file is fetched again, one of the right size but other content is not.
    fs::remove(assets / ".synced_1.20.1");
    test::write_file(assets / "objects" / "05" / "obj0005", "a");
    test::write_file(assets / "objects" / "06" / "obj0006", "bbbbbbb");
    auto mended = run_assets(store.base_url(), test::test_auth(), assets);
    ASSERT_TRUE(mended.result) << mended.result.error();
    EXPECT_EQ(store.fetched().back(), object_key(5));
    EXPECT_EQ(store.object_requests(), static_cast<std::size_t>(kObjects) + 1);
    // The total counts the files to be fetched, here 1, and not the 1000 that were listed.
    EXPECT_EQ(mended.progress, (std::vector<sync::SyncProgress>{{"objects/05/obj0005", 1, 1}}));
    EXPECT_EQ(test::read_file(assets / "objects" / "05" / "obj0005"), std::string(6, 'a'));
    EXPECT_EQ(test::read_file(assets / "objects" / "06" / "obj0006"), "bbbbbbb");
    EXPECT_TRUE(fs::exists(assets / ".synced_1.20.1"));

    // The marker without the index file: listed again and the index fetched.
    fs::remove(assets / "indexes" / "1.20.1.json");
    ASSERT_TRUE(run_assets(store.base_url(), test::test_auth(), assets).result);
    // One listing from the cold run, none from the warm one, one from the mended one and one from
    // this.
    EXPECT_EQ(store.listing_requests(), 3u);
    EXPECT_EQ(store.fetched().back(), kPrefix + "indexes/1.20.1.json");
}

TEST(AssetsStage, FailedDownloadsFailTheStageAndLeaveNoMarker) {
    auto objects = thousand_objects();
    objects[object_key(100)].listed_only = true;
    objects[object_key(400)].listed_only = true;
    test::StoreDouble store(objects);
    test::TempDir game;
    const auto assets = game / "assets" / kId;
    auto run = run_assets(store.base_url(), test::test_auth(), assets);
    ASSERT_FALSE(run.result);
    // The two objects are fetched in parallel with others, so either may be the first to fail, and
    // that first failure is the one reported.
    EXPECT_TRUE(run.result.error() == "Файл '" + object_key(100) + "' не найден на сервере (HTTP 404)" ||
                run.result.error() == "Файл '" + object_key(400) + "' не найден на сервере (HTTP 404)")
        << run.result.error();
    EXPECT_FALSE(fs::exists(assets / ".synced_1.20.1"));

    // The next launch fetches only what is still missing.
    objects[object_key(100)].listed_only = false;
    objects[object_key(400)].listed_only = false;
    test::StoreDouble mended_store(objects);
    ASSERT_TRUE(run_assets(mended_store.base_url(), test::test_auth(), assets).result);
    // This second store counts from zero: fewer than 1000 requests show that files fetched before
    // the failure were kept, and at least 2 are needed for the objects that failed.
    EXPECT_LT(mended_store.object_requests(), static_cast<std::size_t>(kObjects));
    EXPECT_GE(mended_store.object_requests(), 2u);
    EXPECT_TRUE(fs::exists(assets / ".synced_1.20.1"));
}

TEST(AssetsStage, EmptyPrefixSucceedsWithoutAMarkerAndAFailedListingFails) {
    test::StoreDouble store(test::StoreDouble::Objects{{"launcher/assets/1.19/indexes/1.19.json", {"{}"}}});
    test::TempDir game;
    const auto assets = game / "assets" / kId;
    test::LogCapture logs;
    auto run = run_assets(store.base_url(), test::test_auth(), assets);
    ASSERT_TRUE(run.result) << run.result.error();
    EXPECT_FALSE(fs::exists(assets / ".synced_1.20.1"));
    EXPECT_NE(logs.text().find("Ассеты для версии '1.20.1' не найдены в S3 (префикс 'launcher/assets/1.20.1/') или папка пуста"),
              std::string::npos);

    auto down = run_assets(test::dead_store_url(), test::test_auth(), assets);
    ASSERT_FALSE(down.result);
    EXPECT_EQ(down.result.error().rfind("Не удалось получить список файлов с сервера после 3 попыток: ", 0), 0u);
}

TEST(AssetsStage, KeysThatWouldLeaveTheFolderAreNotWritten) {
    // Climbing three levels from game/assets/1.20.1 ends in the parent of the temporary folder, so
    // that place is checked below as well. The key is skipped and not treated as a failure: two
    // requests are made and the stage succeeds.
    test::StoreDouble store(test::StoreDouble::Objects{{kPrefix + "indexes/1.20.1.json", {"{}"}},
                             {kPrefix + "objects\\aa\\back", {"b"}},
                             {kPrefix + "../../../escaped", {"bad"}}});
    test::TempDir game;
    const auto assets = game / "assets" / kId;
    auto run = run_assets(store.base_url(), test::test_auth(), assets);
    ASSERT_TRUE(run.result) << run.result.error();
    EXPECT_EQ(test::read_file(assets / "objects" / "aa" / "back"), "b");
    EXPECT_EQ(store.object_requests(), 2u);
    EXPECT_FALSE(fs::exists(game / "escaped"));
    EXPECT_FALSE(fs::exists(game.path().parent_path() / "escaped"));
}

// ---- the real store ---------------------------------------------------------------------------------------------

std::vector<test::S3Peer::Object> small_index() {
    std::vector<test::S3Peer::Object> objects{{kPrefix + "indexes/1.20.1.json", "{\"objects\":{}}"}};
    // Each object holds its own number as text, "0" to "19000", so a file saved under the wrong
    // key shows up in the comparison.
    for (int i = 0; i < 20; ++i) objects.push_back({fmt::format("{}objects/{:02x}/o{:02}", kPrefix, i, i), std::to_string(i * 1000)});
    return objects;
}

using AssetsStore = test::StoreSuite<small_index>;

TEST_F(AssetsStore, MirrorsTheIndexFromTheRealStore) {
    const auto assets = dir_ / "assets" / kId;
    auto run = run_assets(peer_->base_url(), auth(), assets, test::peer_limits());
    ASSERT_TRUE(run.result) << run.result.error();
    EXPECT_EQ(run.progress.size(), 21u);
    for (const auto& o : small_index()) EXPECT_EQ(test::read_file(assets / o.key.substr(kPrefix.size())), o.bytes);
    EXPECT_EQ(test::read_file(assets / ".synced_1.20.1"), "ok");
}

}  // namespace
}  // namespace qm
