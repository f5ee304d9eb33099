// The client-file stage against the scripted fault server: how many transfers run at once, the first failure
// ending the stage with nothing left running and no temporary file, and bodies that are not the listed object.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <zlib.h>

#include "common/md5.hpp"
#include "net/url.hpp"
#include "support/fault_server.hpp"
#include "support/gzip.hpp"
#include "support/s3_test_util.hpp"
#include "support/support.hpp"
#include "sync/client_mirror.hpp"
#include "sync/gzip.hpp"
#include "sync/s3_sign.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FaultReply;
using test::FaultServer;
using test::RecordedRequest;

// kBuildPrefix repeats both values, so a change to the version or slug must be made there too.
// Otherwise the mirror asks for one folder while the scripted servers recognise another, and the
// build looks empty.
const std::string kVersion = "1.0", kSlug = "srv";
const std::string kBuildPrefix = "launcher/clients/1.0/srv/";

// Keeps what is served apart from what is listed: the handler may send anything, while the listing
// is built from these fields. A test makes the two disagree by setting listed_etag or listed_size,
// or by serving other bytes.
struct StoreObject {
    std::string rest;  // below the build folder's prefix
    std::string bytes;
    std::string listed_etag;  // empty: the MD5 of the bytes
    std::uint64_t listed_size = 0;  // 0: the size of the bytes
};

// Goes through a temporary file because calculate_file_md5 takes a path. Its result is
// dereferenced unchecked, which relies on the file just written being readable.
std::string md5_hex(const std::string& bytes) {
    test::TempDir d;
    test::write_file(d / "f", bytes);
    return *calculate_file_md5(d / "f");
}

// Builds one complete page. An empty vector gives a valid listing without entries, which is how
// the tests answer for folders that hold nothing. Keys go in unescaped, so `rest` must not contain
// XML special characters.
std::string listing_xml(const std::vector<StoreObject>& objects) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult><Name>b</Name>";
    for (const auto& o : objects)
        xml += fmt::format("<Contents><Key>{}{}</Key><Size>{}</Size><ETag>\"{}\"</ETag></Contents>", kBuildPrefix,
                           o.rest, o.listed_size ? o.listed_size : o.bytes.size(),
                           o.listed_etag.empty() ? md5_hex(o.bytes) : o.listed_etag);
    return xml + "<IsTruncated>false</IsTruncated></ListBucketResult>";
}

// The list-type=2 query marks an S3 version 2 listing. The helpers treat every other request as an
// object download, so the counts of object requests depend on this test.
bool is_listing(const RecordedRequest& r) { return r.target.find("list-type=2") != std::string::npos; }

// A store whose only non-empty listing is the build folder; every object request is answered by `serve`.
class FaultStore {
public:
    FaultStore(std::vector<StoreObject> objects, std::function<FaultReply(const StoreObject&)> serve)
        : objects_(std::move(objects)), listing_(listing_xml(objects_)), serve_(std::move(serve)),
          server_([this](const RecordedRequest& r, std::size_t) { return answer(r); }) {}

    // "/b" is the bucket part of the path. answer() compares targets that begin with "/b/", so the
    // two must change together.
    std::string base_url() const { return server_.url() + "/b"; }
    // Filters a copy of the server's record, so it can be called again later to see whether more
    // requests have come in.
    std::vector<RecordedRequest> object_requests() const {
        auto all = server_.requests();
        std::erase_if(all, is_listing);
        return all;
    }

private:
    FaultReply answer(const RecordedRequest& r) {
        if (is_listing(r)) {
            // The prefix is a query value here, so its slashes are percent-encoded, unlike in the
            // object paths below. Listings of other folders get an empty page rather than an
            // error, so that they add no files and do not fail the mirror.
            const bool build = r.target.find(http::encode_component(kBuildPrefix)) != std::string::npos;
            return {200, {}, build ? listing_ : listing_xml({})};
        }
        // The whole target must match, with slashes kept and the other parts encoded as the client
        // encodes them. A wrongly encoded key therefore ends in the 404 below instead of being
        // served by chance.
        for (const auto& o : objects_)
            if (r.target == "/b/" + http::encode_component(kBuildPrefix + o.rest, http::Slash::Keep)) return serve_(o);
        return {404, {}, "<Error><Code>NoSuchKey</Code></Error>"};
    }

    // Declaration order matters, because members are initialised in this order: listing_ is
    // computed from objects_ after the constructor argument has been moved into it. server_ comes
    // last since its handler reads the other three through `this`, and it is destroyed first for
    // the same reason.
    std::vector<StoreObject> objects_;
    std::string listing_;
    std::function<FaultReply(const StoreObject&)> serve_;
    FaultServer server_;
};

class MirrorFault : public ::testing::Test {
protected:
    // Runs the stage with the default path rules, no optional-mod choices and no natives callback.
    // The receiver is never read; it only stays alive until the call returns. Tests that look at
    // progress reports or need another manifest call sync_client_files themselves.
    Result<Unit, std::string> mirror(const FaultStore& store, const sync::S3Limits& limits) {
        sync::ClientManifest manifest;
        manifest.protected_paths = sync::default_protected_paths();
        manifest.ignored_paths = sync::default_ignored_paths();
        manifest.no_overwrite_paths = sync::default_no_overwrite_paths();
        auto [tx, rx] = Channel<sync::SyncProgress>::make(50);
        return sync::sync_client_files(test::test_auth(), client_, store.base_url(), kVersion, kSlug, build_dir(),
                                       manifest, {}, std::move(tx), {}, limits);
    }
    fs::path build_dir() const { return dir_ / "build"; }

    // Collects leftover temporary files at any depth. The existence check is needed because the
    // iterator throws on a missing folder, and a mirror that fails early may not have created it.
    std::vector<fs::path> parts() const {
        std::vector<fs::path> out;
        if (!fs::exists(build_dir())) return out;
        for (auto& e : fs::recursive_directory_iterator(build_dir()))
            if (e.path().extension() == ".part") out.push_back(e.path());
        return out;
    }

    http::Client client_ = test::test_client();
    test::TempDir dir_;
};

// The two-digit names keep the key order equal to the index order up to 99. Contents repeat after
// 26 objects, so f00 and f26 have the same bytes under different keys.
std::vector<StoreObject> many_objects(int n, std::size_t size = 2000) {
    std::vector<StoreObject> out;
    for (int i = 0; i < n; ++i) out.push_back({fmt::format("config/f{:02}.bin", i), std::string(size, char('a' + i % 26))});
    return out;
}

// Each reply is held back for 300 ms, so a transfer occupies its slot for at least that long and
// the overlap can be worked out from arrival times alone. There must be more objects than slots,
// or the limit would never be reached.
TEST_F(MirrorFault, AtMostSixteenTransfersAreInFlightAndTheyOverlap) {
    constexpr auto kServe = 300ms;
    FaultStore store(many_objects(48), [&](const StoreObject& o) {
        FaultReply r{200, {}, o.bytes};
        r.stall_before_head = kServe;
        return r;
    });
    ASSERT_TRUE(mirror(store, test::short_limits()));

    auto requests = store.object_requests();
    ASSERT_EQ(requests.size(), 48u);
    // The window count below looks back from each arrival to the earlier ones, so it needs the
    // requests in order of time.
    std::sort(requests.begin(), requests.end(), [](auto& a, auto& b) { return a.at < b.at; });
    // A request is in flight from its arrival until at least kServe later: count arrivals inside one window.
    std::size_t peak = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        std::size_t open = 0;
        // With 300 ms per reply the window is 270 ms: an arrival 269 ms earlier still counts as
        // open, one 270 ms earlier does not. The shorter window keeps a request that has just
        // ended from being counted together with the one that took its slot. j reaches i, so a
        // request counts itself.
        for (std::size_t j = 0; j <= i; ++j)
            if (requests[i].at - requests[j].at < kServe * 9 / 10) ++open;
        peak = std::max(peak, open);
    }
    EXPECT_LE(peak, sync::kClientFileTransfers);
    // The lower bound fails if the transfers run one after another. The slack of two allows for a
    // few requests of the first batch arriving late on a busy machine.
    EXPECT_GE(peak, sync::kClientFileTransfers - 2);  // they do overlap, close to the limit
}

// One object fails after 300 ms while the others send 16 KiB of their 64 KiB and then stall for 60
// s. Every slot is thus taken when the failure comes, and only an active stop can end the stage
// within the 20 s bound.
TEST_F(MirrorFault, TheFirstFailureEndsTheStageWithNothingLeftRunningAndNoTemporaryFile) {
    test::write_file(build_dir() / "mods/stray.jar", "stray");  // the clean-up must not run after a failure
    FaultStore store(many_objects(40, 64 * 1024), [&](const StoreObject& o) {
        if (o.rest == "config/f05.bin") {
            FaultReply r{404, {}, "<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>"};
            r.stall_before_head = 300ms;  // the others are half-way through their bodies by then
            return r;
        }
        FaultReply r{200, {}, o.bytes};
        r.stall_after_bytes = 16 * 1024;
        r.stall = 60s;
        return r;
    });
    // The 60 s values lie well above the 20 s bound, so a quick end cannot be put down to a
    // timeout of the stalled transfers.
    sync::S3Limits patient{http::Millis(60'000), http::Millis(60'000), http::Millis(60'000), http::Millis(20)};

    auto started = std::chrono::steady_clock::now();
    auto result = mirror(store, patient);
    auto took = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Файл 'launcher/clients/1.0/srv/config/f05.bin' не найден на сервере (HTTP 404)");
    EXPECT_LT(took, 20s);  // the stalled transfers were stopped, not waited out
    // The failed request gives its slot back while 40 objects are more than the slots can hold, so
    // a queue that went on would show up here as one request too many.
    EXPECT_EQ(store.object_requests().size(), sync::kClientFileTransfers);  // none started after the failure
    EXPECT_TRUE(parts().empty());
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(fs::exists(build_dir() / fmt::format("config/f{:02}.bin", i))) << i;
    EXPECT_TRUE(fs::exists(build_dir() / "mods/stray.jar"));
    // A second count after a pause catches a transfer that was started late, after the stage had
    // already returned its error.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(store.object_requests().size(), sync::kClientFileTransfers);
}

const std::string kConfigPrefix = "launcher/clients/1.0/config/";
const std::string kRootPrefix = "launcher/clients/1.0/";

// The prefix has to be followed by "&" or by the end of the target. kRootPrefix is the beginning
// of kBuildPrefix, so a plain search for "launcher%2Fclients%2F1.0%2F" would also accept the
// listing of "launcher%2Fclients%2F1.0%2Fsrv%2F".
bool lists(const RecordedRequest& r, const std::string& prefix) {
    return is_listing(r) && r.target.find("prefix=" + http::encode_component(prefix)) != std::string::npos &&
           (r.target.find("prefix=" + http::encode_component(prefix) + "&") != std::string::npos ||
            r.target.ends_with("prefix=" + http::encode_component(prefix)));
}

std::vector<std::string> object_targets(const std::vector<RecordedRequest>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests)
        if (!is_listing(r)) out.push_back(r.target);
    return out;
}

TEST_F(MirrorFault, ABuildListingThatFailsOnALaterPageEndsTheMirrorWithNothingDeletedAndOnlyCertainFilesFetched) {
    // The first page is checked against the local files while the second is fetched; its changed file is one
    // the build certainly wants, so it may be fetched at once. Nothing else is: not the config listing's file,
    // which the build folder could still override, and nothing is deleted.
    test::write_file(build_dir() / "config/a.cfg", "old");
    test::write_file(build_dir() / "mods/stray.jar", "stray");
    FaultServer server([](const RecordedRequest& r, std::size_t) {
        if (!is_listing(r)) return FaultReply{200, {}, "x"};
        if (lists(r, kConfigPrefix)) return FaultReply{200, {}, test::listing_page({kConfigPrefix + "b.cfg"})};
        if (!lists(r, kBuildPrefix)) return FaultReply{200, {}, listing_xml({})};
        // A request without a token gets the first page, which announces more under the token
        // "t2". Each request that carries a token gets the 500, so all three attempts at the
        // second page fail and the error names them.
        if (r.target.find("continuation-token") == std::string::npos)
            return FaultReply{200, {}, test::listing_page({kBuildPrefix + "config/a.cfg"}, "true", "t2")};
        return FaultReply{500, {}, "<Error><Code>InternalError</Code><Message>down</Message></Error>"};
    });
    sync::ClientManifest manifest;
    manifest.protected_paths = sync::default_protected_paths();
    auto [tx, rx] = Channel<sync::SyncProgress>::make(50);

    auto result = sync::sync_client_files(test::test_auth(), client_, server.url() + "/b", kVersion, kSlug,
                                          build_dir(), manifest, {}, std::move(tx), {}, test::short_limits());

    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Не удалось получить список файлов с сервера после 3 попыток: HTTP 500"))
        << result.error();
    // The loop also passes when nothing was fetched: the early download of a.cfg is allowed, not
    // required, because the failure may come first. What it rules out is a request for any other
    // object, such as b.cfg.
    for (const auto& target : object_targets(server.requests()))
        EXPECT_EQ(target, "/b/" + http::encode_component(kBuildPrefix + "config/a.cfg", http::Slash::Keep));
    EXPECT_FALSE(fs::exists(build_dir() / "config/b.cfg"));
    EXPECT_TRUE(fs::exists(build_dir() / "mods/stray.jar"));
    EXPECT_TRUE(parts().empty());
}

// Delays only the listing of the version root by 1.5 s, which splits the run into a time before
// the plan can be complete and a time after it. The arrival times then show which downloads waited
// for the plan.
TEST_F(MirrorFault, BuildFilesAreFetchedWhileTheListingsGoOnAndNothingIsDeletedBeforeTheyAreIn) {
    test::write_file(build_dir() / "mods/stray.jar", "stray");
    test::write_file(build_dir() / "mods/off.jar", "a disabled mod");
    std::mutex mutex;
    std::vector<bool> kept;  // at every object request, whether the stray and the disabled mod were still there
    const auto slow = 1500ms;
    FaultServer server([&](const RecordedRequest& r, std::size_t) {
        if (!is_listing(r)) {
            // The server may answer requests at the same time, so the handler locks before it
            // appends to the shared vector.
            std::lock_guard lock(mutex);
            kept.push_back(fs::exists(build_dir() / "mods/stray.jar") && fs::exists(build_dir() / "mods/off.jar"));
            return FaultReply{200, {}, "x"};
        }
        // The second key contains one real backslash and lands on disk as b/c.txt. Its key and its
        // local path differ, and it is the one expected to wait.
        if (lists(r, kBuildPrefix))
            return FaultReply{200, {}, test::listing_page({kBuildPrefix + "a.txt", kBuildPrefix + "b\\c.txt"})};
        FaultReply reply{200, {}, listing_xml({})};
        if (lists(r, kRootPrefix)) reply.stall_before_head = slow;  // the version root lists the whole version
        return reply;
    });
    sync::ClientManifest manifest;
    manifest.protected_paths = sync::default_protected_paths();
    sync::OptionalModEntry off;
    // Disabled by default, and the run passes no choices, so the default decides and the local
    // off.jar has to go at the end.
    off.id = off.name = "off";
    off.file_name = "off.jar";
    off.default_enabled = false;
    manifest.optional_mods = {off};
    auto [tx, rx] = Channel<sync::SyncProgress>::make(50);
    sync::S3Limits patient = test::short_limits();
    // The root listing answers after 1.5 s; the head timeout is raised to 10 s so that this delay
    // is not taken for a failed attempt.
    patient.head_timeout = http::Millis(10'000);

    auto started = std::chrono::steady_clock::now();
    auto result = sync::sync_client_files(test::test_auth(), client_, server.url() + "/b", kVersion, kSlug,
                                          build_dir(), manifest, {}, std::move(tx), {}, patient);

    ASSERT_TRUE(result) << result.error();
    auto requests = server.requests();
    std::vector<std::chrono::steady_clock::time_point> fetched;
    for (const auto& r : requests)
        if (!is_listing(r)) fetched.push_back(r.at);
    // "a.txt" could not wait for anything: it arrived while the version root was still being listed. The key
    // with a "\" waited for the plan.
    ASSERT_EQ(fetched.size(), 2u);
    // Two thirds of 1500 ms is 1000 ms: the first file must arrive at least half a second before
    // the root listing is answered, and the second not before the full 1500 ms.
    EXPECT_LT(fetched[0] - started, slow * 2 / 3);
    EXPECT_GE(fetched[1] - started, slow);
    ASSERT_EQ(kept.size(), 2u);
    // Only the first entry is checked. By the second request the listings are in, and this test
    // does not fix whether the clean-up comes before or after that download.
    EXPECT_TRUE(kept[0]);  // fetched while a listing was still out: nothing deleted yet
    EXPECT_EQ(test::read_file(build_dir() / "a.txt"), "x");
    EXPECT_EQ(test::read_file(build_dir() / "b/c.txt"), "x");
    EXPECT_FALSE(fs::exists(build_dir() / "mods/stray.jar"));
    EXPECT_FALSE(fs::exists(build_dir() / "mods/off.jar"));
    std::vector<sync::SyncProgress> reports;
    while (auto p = rx.try_recv()) reports.push_back(*p);
    // The first report already carries the total of 2, although a.txt was requested before the
    // plan was complete. Progress for an early file must therefore use the final total, not the
    // number of files known when it was fetched.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (sync::SyncProgress{"a.txt", 1, 2}));
    EXPECT_EQ(reports[1], (sync::SyncProgress{"b/c.txt", 2, 2}));
}

// The reverse of a failing listing: here a download fails while the root listing is held for 30 s.
// With limits of 60 s, an end within 10 s means that the failure itself stopped the listing.
TEST_F(MirrorFault, AFailedEarlyDownloadStopsTheListingsStillRunningAndDeletesNothing) {
    test::write_file(build_dir() / "mods/stray.jar", "stray");
    FaultServer server([&](const RecordedRequest& r, std::size_t) {
        if (!is_listing(r)) return FaultReply{404, {}, "<Error><Code>NoSuchKey</Code></Error>"};
        if (lists(r, kBuildPrefix)) return FaultReply{200, {}, test::listing_page({kBuildPrefix + "a.txt"})};
        FaultReply reply{200, {}, listing_xml({})};
        if (lists(r, kRootPrefix)) reply.stall_before_head = 30s;
        return reply;
    });
    sync::ClientManifest manifest;
    manifest.protected_paths = sync::default_protected_paths();
    auto [tx, rx] = Channel<sync::SyncProgress>::make(50);
    sync::S3Limits patient{http::Millis(60'000), http::Millis(60'000), http::Millis(60'000), http::Millis(20)};

    auto started = std::chrono::steady_clock::now();
    auto result = sync::sync_client_files(test::test_auth(), client_, server.url() + "/b", kVersion, kSlug,
                                          build_dir(), manifest, {}, std::move(tx), {}, patient);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Файл '" + kBuildPrefix + "a.txt' не найден на сервере (HTTP 404)");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // the stalled listing was stopped, not waited out
    EXPECT_TRUE(fs::exists(build_dir() / "mods/stray.jar"));
}

struct ListingEndCase {
    std::string name;
    std::string build_page;  // the whole answer to the build folder's listing
    bool mirrored;           // the mirror succeeds (else it fails on the listing)
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const ListingEndCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that MirrorFault already has.
class MirrorListingEnd : public MirrorFault, public ::testing::WithParamInterface<ListingEndCase> {};

// A listing cut short (the connection closed in the middle of a page) must never read as a build whose other
// files are gone: a stray and the build's own files of the rest of the page stay.
TEST_P(MirrorListingEnd, NothingIsDeletedOnAListingThatDidNotArriveWhole) {
    const auto& c = GetParam();
    test::write_file(build_dir() / "mods/listed.jar", "x");
    test::write_file(build_dir() / "mods/stray.jar", "stray");
    FaultServer server([&](const RecordedRequest& r, std::size_t) {
        if (!is_listing(r)) return FaultReply{200, {}, "x"};
        if (lists(r, kBuildPrefix)) return FaultReply{200, {}, c.build_page};
        return FaultReply{200, {}, listing_xml({})};
    });
    sync::ClientManifest manifest;
    manifest.protected_paths = sync::default_protected_paths();
    auto [tx, rx] = Channel<sync::SyncProgress>::make(50);

    auto result = sync::sync_client_files(test::test_auth(), client_, server.url() + "/b", kVersion, kSlug,
                                          build_dir(), manifest, {}, std::move(tx), {}, test::short_limits());

    EXPECT_EQ(result.ok(), c.mirrored) << (result ? "" : result.error());
    // The check above does not stop the test, so the result is tested again before error() is
    // read; a mirror that wrongly succeeded has no error to read.
    if (!c.mirrored && !result) {
        EXPECT_TRUE(result.error().starts_with(
            "Не удалось получить список файлов с сервера после 3 попыток: Ошибка чтения данных ответа: "))
            << result.error();
    }
    // This holds for the successful cases too. A page without IsTruncated, or one that says "true"
    // but gives no token, is accepted for downloads yet does not prove that the listing is
    // complete, so nothing may be deleted on its strength.
    EXPECT_TRUE(fs::exists(build_dir() / "mods/listed.jar"));
    EXPECT_TRUE(fs::exists(build_dir() / "mods/stray.jar"));
}

// Built from kBuildPrefix, which must stay defined above it: variables at namespace scope in one
// source file are initialised in order of definition.
const std::string kWholePage = test::listing_page({kBuildPrefix + "mods/listed.jar"});
// The cases are named by index because their descriptions contain spaces and signs that GoogleTest
// does not accept in test names. The second cut removes only the end of the document, so all its
// entries are intact and just the missing closing tag gives it away.
INSTANTIATE_TEST_SUITE_P(
    Mirror, MirrorListingEnd,
    ::testing::Values(
        ListingEndCase{"cut at 40 %", kWholePage.substr(0, kWholePage.size() * 2 / 5), false},
        ListingEndCase{"cut just before its closing tag", kWholePage.substr(0, kWholePage.rfind("</ListBucketResult>")),
                       false},
        ListingEndCase{"whole, without IsTruncated", test::listing_page({kBuildPrefix + "mods/listed.jar"}, std::nullopt),
                       true},
        ListingEndCase{"truncated without a continuation token",
                       test::listing_page({kBuildPrefix + "mods/listed.jar"}, "true"), true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct LinkCase {
    std::string name;
    std::string link;    // below the build folder, pointing at a folder outside it
    std::string object;  // a build-folder object that would be written through it
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class MirrorThroughLinks : public MirrorFault, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(MirrorThroughLinks, AManagedFolderThatIsALinkIsRefusedAndNothingLandsOutside) {
    const auto& c = GetParam();
    const fs::path outside = dir_ / "outside";
    test::write_file(outside / "own.jar", "the player's own file");
    // Creates the folders above the link but not the link's own path, which must be free for the
    // symlink. For "libraries/org" this makes a real "libraries" folder.
    fs::create_directories((build_dir() / c.link).parent_path());
    fs::create_directory_symlink(outside, build_dir() / c.link);
    FaultStore store({{c.object, "new bytes"}}, [](const StoreObject& o) { return FaultReply{200, {}, o.bytes}; });

    auto result = mirror(store, test::short_limits());

    ASSERT_FALSE(result);
    // The error names the link itself, not the file or the folder below it: for
    // libraries/org/x/l.jar it is libraries/org. Each level of the path has to be checked, not
    // just the file's direct parent.
    EXPECT_EQ(result.error(), "Ошибка создания папки " + (build_dir() / c.link).string() +
                                  ": это ссылка, а не папка (через ссылки файлы не записываются)");
    std::vector<std::string> there;
    // Folders are listed as well as files, so in the third case even an empty "x" created through
    // the link would show up.
    for (const auto& e : fs::recursive_directory_iterator(outside)) there.push_back(e.path().filename().string());
    EXPECT_EQ(there, (std::vector<std::string>{"own.jar"}));
    EXPECT_EQ(test::read_file(outside / "own.jar"), "the player's own file");
    // The refusal comes before any transfer starts, so no object is requested.
    EXPECT_TRUE(store.object_requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Mirror, MirrorThroughLinks,
                         ::testing::Values(LinkCase{"linked mods", "mods", "mods/new.jar"},
                                           LinkCase{"linked config", "config", "config/a.cfg"},
                                           LinkCase{"linked parent deeper down", "libraries/org", "libraries/org/x/l.jar"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// `listed` is what the listing describes and `served` is what the server really sends. A
// listed_size of 0 means the size of `listed`. That field stands last so that the short cases can
// leave it at "hello".
struct BodyCase {
    std::string name;
    std::string served;
    std::string listed_etag;  // empty: the MD5 of the listed bytes
    std::uint64_t listed_size;
    std::string error_part;  // empty: the download succeeds
    std::string listed = "hello";
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

// Large enough to be digested and written beside the transfer, and not a whole number of its blocks.
std::string large_body(char flipped_at_middle = 0) {
    // That is 5242880 + 12345 = 5255225 bytes.
    std::string s((5u << 20) + 12345, 'x');
    // Puts a letter at every 4093rd byte, so that blocks written twice or in the wrong order
    // change the digest. 4093 % 26 is 11, so the letters run a, l, w, h and so on.
    for (std::size_t i = 0; i < s.size(); i += 4093) s[i] = static_cast<char>('a' + i % 26);
    // The length stays the same, so only the MD5 can tell the bodies apart. The replacement must
    // be a character the body does not use, such as '#', or the byte might not change.
    if (flipped_at_middle) s[s.size() / 2] = flipped_at_middle;
    return s;
}

class MirrorBodyCheck : public MirrorFault, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(MirrorBodyCheck, ABodyThatIsNotTheListedObjectIsAFailedAttempt) {
    const auto& c = GetParam();
    test::write_file(build_dir() / "config/a.cfg", "old");  // what a failed download must leave alone
    // The listing is computed from this object, while the handler below ignores it and sends
    // c.served.
    StoreObject object{"config/a.cfg", c.listed, c.listed_etag, c.listed_size};
    FaultStore store({object}, [&](const StoreObject&) { return FaultReply{200, {}, c.served}; });

    auto result = mirror(store, test::short_limits());

    if (c.error_part.empty()) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(test::read_file(build_dir() / "config/a.cfg"), c.served);
        EXPECT_EQ(store.object_requests().size(), 1u);
    } else {
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(
            "Не удалось скачать файл 'launcher/clients/1.0/srv/config/a.cfg' с сервера после 3 попыток: "
            "Файл повреждён при передаче: "))
            << result.error();
        EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
        // A body that fails the check uses up an attempt like any other failure, so the file is
        // requested three times before the stage gives up. The old file must survive all of them.
        EXPECT_EQ(store.object_requests().size(), 3u);
        EXPECT_EQ(test::read_file(build_dir() / "config/a.cfg"), "old");
    }
    EXPECT_TRUE(parts().empty());
}

// The size is compared before the digest: "hel" reports 3 bytes instead of 5, although its MD5 is
// wrong too. A tag ending in "-2" belongs to a multipart upload and is not the MD5 of the content,
// so "jello" passes for "hello". Hex case in a tag does not matter.
INSTANTIATE_TEST_SUITE_P(
    Mirror, MirrorBodyCheck,
    ::testing::Values(
        BodyCase{"same size, other bytes, plain MD5 tag", "jello", "", 0,
                 "контрольная сумма MD5 " + md5_hex("jello") + " не совпадает с " + md5_hex("hello")},
        BodyCase{"cut short", "hel", "", 0, "получено 3 байт вместо 5"},
        BodyCase{"longer than listed", "hello!", "", 0, "получено 6 байт вместо 5"},
        BodyCase{"multipart tag: only the size is checked", "jello", "0123456789abcdef0123456789abcdef-2", 0, ""},
        BodyCase{"upper-case tag of the right bytes", "hello", "5D41402ABC4B2A76B9719D911017C592", 0, ""},
        BodyCase{"large, whole", large_body(), "", 0, "", large_body()},
        BodyCase{"large, one byte changed in the middle", large_body('#'), "", 0,
                 "контрольная сумма MD5 " + md5_hex(large_body('#')) + " не совпадает с " + md5_hex(large_body()),
                 large_body()},
        BodyCase{"large, cut short", large_body().substr(0, 3u << 20), "", 0,
                 "получено 3145728 байт вместо " + std::to_string(large_body().size()), large_body()}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

using test::gzip;

struct ServersDatCase {
    std::string name;
    std::string local;
    std::string after;
};
void PrintTo(const ServersDatCase& c, std::ostream* os) { *os << c.name; }

class MirrorServersDat : public MirrorFault, public ::testing::WithParamInterface<ServersDatCase> {};

// The store is empty, so servers.dat is purely local: it is neither downloaded nor removed as a
// stray, yet the mirror still unpacks it.
TEST_P(MirrorServersDat, ALocalServersDatIsUnpackedOnlyWhenItIsGzip) {
    const auto& c = GetParam();
    test::write_file(build_dir() / "servers.dat", c.local);
    FaultStore store({}, [](const StoreObject&) { return FaultReply{}; });

    ASSERT_TRUE(mirror(store, test::short_limits()));

    EXPECT_EQ(test::read_file(build_dir() / "servers.dat"), c.after);
    EXPECT_TRUE(parts().empty());
}

// Gzip data starts with the bytes 1f 8b. Except for the first case the file must stay as it was
// and the mirror must still succeed: one byte is too short, the damaged one has only the magic,
// and the last unpacks to one byte more than kMaxServersDatBytes.
INSTANTIATE_TEST_SUITE_P(Mirror, MirrorServersDat,
                         ::testing::Values(ServersDatCase{"gzip", gzip("server list"), "server list"},
                                           ServersDatCase{"one magic byte", "\x1f", "\x1f"},
                                           ServersDatCase{"damaged gzip", "\x1f\x8bnot gzip", "\x1f\x8bnot gzip"},
                                           ServersDatCase{"plain", "plain list", "plain list"},
                                           ServersDatCase{"bomb", gzip(std::string(sync::kMaxServersDatBytes + 1, 'x')),
                                                          gzip(std::string(sync::kMaxServersDatBytes + 1, 'x'))}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace qm
