// The update check and the download against the local HTTPS back end: what they ask the server, which answers
// count as an update, and what the candidate file is after each kind of transfer.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include <ostream>

#include "api/client.hpp"
#include "common/md5.hpp"
#include "support/https_server.hpp"
#include "support/support.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::HttpsServer;
using test::Route;

constexpr const char* kFilePath = "/launcher/quillmarsh-launcher";

std::string md5_of(std::string_view bytes) {
    Md5 md5;
    md5.add(bytes);
    return md5.hex();
}

// Both clients use the settings of the api layer rather than ones made for the tests, so its
// choices are exercised too. A failed create is not handled here: the result is dereferenced at
// once.
http::Client general_client() { return *http::Client::create(api::api_client_settings()); }
http::Client download_client() { return *http::Client::create(api::download_client_settings()); }

// Builds an answer for the launcher's path. Tests that serve the file from a second host overwrite
// the path afterwards, and those that need a stall, a drip or a wrong length set these on the
// returned route.
Route file_route(std::string method, int status, test::HeaderList headers, std::string body = {}) {
    Route r;
    r.method = std::move(method);
    r.path = kFilePath;
    r.prefix = true;  // the cache-busting query follows
    r.status = status;
    r.headers = std::move(headers);
    r.body = std::move(body);
    return r;
}

// Gives each test a local executable with known content and a server to ask. An update is found by
// comparing the server's tag with the digest of that local file, so tests choose the outcome
// through the tag alone.
class Check : public testing::Test {
protected:
    Check() { test::write_file(executable, "the running launcher"); }
    Result<std::optional<UpdateInfo>, UpdateError> check(std::string_view url) {
        return check_for_update(general_client(), url, executable);
    }
    std::string local_md5() const { return *calculate_file_md5(executable); }

    // The order matters: executable is initialised from dir, and both must exist before the
    // constructor's body writes the file.
    test::TempDir dir;
    fs::path executable = dir / "quillmarsh-launcher";
    HttpsServer server;
};

TEST_F(Check, AskesForAFreshHeadAndReportsTheNewerFile) {
    const std::string remote = md5_of("a newer launcher");
    server.set_routes({file_route("HEAD", 200, {{"ETag", "\"" + remote + "\""}, {"Content-Length", "40000000"}})});

    auto found = check(server.url(kFilePath));
    ASSERT_TRUE(found) << found.error();
    // The reported address is the one passed in, without the _t stamp that the request carried;
    // the download later starts from this clean address.
    EXPECT_EQ(*found, (UpdateInfo{server.url(kFilePath), remote, 40'000'000}));

    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "HEAD");
    EXPECT_TRUE(log[0].query.starts_with("_t=")) << log[0].target;
    EXPECT_EQ(log[0].header("Cache-Control"), "no-cache, no-store, must-revalidate");
    EXPECT_EQ(log[0].header("Pragma"), "no-cache");
}

TEST_F(Check, TheSameFileIsNoUpdateAndAQueryGetsTheStampAfterAnAmpersand) {
    // The tag equals the digest of the local file, so the check succeeds with an empty optional,
    // which is distinct from an error.
    server.set_routes({file_route("HEAD", 200, {{"ETag", "\"" + local_md5() + "\""}})});
    auto found = check(server.url(std::string(kFilePath) + "?channel=stable"));
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found);
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].query.starts_with("channel=stable&_t=")) << log[0].target;
}

TEST_F(Check, AHeadThatIsRefusedFallsBackToAGetOfOneByte) {
    const std::string remote = md5_of("a newer launcher");
    // The tag still describes the whole file, but the answer is one byte long, so the size
    // reported below is 1. The download must therefore cope with a size smaller than the body.
    Route get = file_route("GET", 206, {{"ETag", "\"" + remote + "\""}}, "x");
    server.set_routes({file_route("HEAD", 405, {}), get});

    auto found = check(server.url(kFilePath));
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->size, 1u);
    EXPECT_EQ((*found)->md5, remote);
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "HEAD");
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].header("Range"), "bytes=0-0");
}

// A release host that answers through a redirect (to its CDN): the tag and size are the final answer's, the
// address the one the back end named.
TEST_F(Check, ARedirectIsFollowedAndTheFinalAnswersTagCounts) {
    const std::string remote = md5_of("a newer launcher");
    HttpsServer cdn;
    Route moved = Route::redirect(kFilePath, cdn.url("/cdn/quillmarsh-launcher"));
    moved.prefix = true;
    // The redirect carries a tag of its own that differs from the file's, so taking the tag from
    // the first answer would give the wrong digest and fail the comparison below.
    moved.headers.emplace_back("ETag", "\"" + md5_of("the redirect") + "\"");
    server.set_routes({moved});
    Route published = file_route("HEAD", 200, {{"ETag", "\"" + remote + "\""}, {"Content-Length", "40000000"}});
    published.path = "/cdn/quillmarsh-launcher";
    cdn.set_routes({published});

    auto found = check(server.url(kFilePath));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, (UpdateInfo{server.url(kFilePath), remote, 40'000'000}));
    ASSERT_EQ(cdn.requests().size(), 1u);
    EXPECT_EQ(cdn.requests()[0].method, "HEAD");
}

// One form of the ETag header and what the check makes of it. The md5 field is read only when the
// outcome is Update.
struct TagCase {
    const char* name;
    std::optional<std::string> etag;  // none: no header at all
    enum { Update, NoUpdate, MissingChecksum } outcome;
    const char* md5;  // of the update
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

// Check already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CheckTags : public Check, public testing::WithParamInterface<TagCase> {};

TEST_P(CheckTags, OnlyAPlainMd5OffersAnUpdate) {
    const auto& c = GetParam();
    test::HeaderList headers;
    if (c.etag) headers.emplace_back("ETag", *c.etag);
    server.set_routes({file_route("HEAD", 200, headers)});
    auto found = check(server.url(kFilePath));
    switch (c.outcome) {
        case TagCase::Update:
            // Two conditions: the check succeeded, and it holds an update. The message tells which
            // one failed.
            ASSERT_TRUE(found && *found) << (found ? "no update" : found.error().text());
            EXPECT_EQ((*found)->md5, c.md5);
            break;
        case TagCase::NoUpdate:
            ASSERT_TRUE(found) << found.error();
            EXPECT_FALSE(*found);
            break;
        case TagCase::MissingChecksum:
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error(), UpdateError::missing_checksum());
            break;
    }
}

// Three outcomes are kept apart. A plain digest is offered after the weak prefix and quotes are
// removed and the letters lowered, so W/"9001...7F72" gives 9001...7f72. A tag that is absent,
// empty or holds bytes outside visible ASCII is an error. A readable tag of another form, such as
// a digest with -4 after it, quietly means no update.
INSTANTIATE_TEST_SUITE_P(
    Forms, CheckTags,
    testing::Values(TagCase{"strong", "\"900150983cd24fb0d6963f7d28e17f72\"", TagCase::Update,
                            "900150983cd24fb0d6963f7d28e17f72"},
                    TagCase{"weak_upper_case", "W/\"900150983CD24FB0D6963F7D28E17F72\"", TagCase::Update,
                            "900150983cd24fb0d6963f7d28e17f72"},
                    TagCase{"only_quotes", "\"\"", TagCase::MissingChecksum, ""},
                    TagCase{"none", std::nullopt, TagCase::MissingChecksum, ""},
                    TagCase{"byte_outside_visible_ascii", "\"90015098\xC3\xA9\"", TagCase::MissingChecksum, ""},
                    TagCase{"blank_after_weak_prefix", "W/ \"900150983cd24fb0d6963f7d28e17f72\"", TagCase::NoUpdate,
                            ""},
                    TagCase{"multipart_upload", "\"900150983cd24fb0d6963f7d28e17f72-4\"", TagCase::NoUpdate, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Check, AnAddressOthersCouldRewriteIsNeverAsked) {
    HttpsServer plain(HttpsServer::Mode::Plain);
    plain.set_routes({file_route("HEAD", 200, {{"ETag", "\"900150983cd24fb0d6963f7d28e17f72\""}})});

    // Plain http to this machine is trusted; the same to any other host is not even asked.
    auto loopback = check(plain.url(kFilePath));
    ASSERT_TRUE(loopback && *loopback);
    // The .invalid domain is reserved and never resolves, so an attempt to connect would come back
    // as an error. Success with no update shows that the address was turned down first, and the
    // one request counted below is the loopback one.
    auto elsewhere = check("http://updates.quillmarsh.invalid/launcher/quillmarsh-launcher");
    ASSERT_TRUE(elsewhere) << elsewhere.error();
    EXPECT_FALSE(*elsewhere);
    EXPECT_EQ(plain.requests().size(), 1u);
}

TEST_F(Check, AnUnknownExecutablePathIsAnError) {
    // The null path stands for a program that could not find its own location. Without it there is
    // no local digest to compare, and that must show as an error rather than as no update.
    auto found = check_for_update(general_client(), server.url(kFilePath), std::nullopt);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), UpdateError::exe_path_unknown());
}

// The status matters only when a server is started; the refused case has no server and leaves it
// at 0.
struct CheckErrorCase {
    const char* name;
    enum { Refused, Untrusted, Hang, Status } peer;
    int status;
    const char* text;
};
void PrintTo(const CheckErrorCase& c, std::ostream* os) { *os << c.name; }

class CheckErrors : public testing::TestWithParam<CheckErrorCase> {};

TEST_P(CheckErrors, ShowTheirTexts) {
    const auto& c = GetParam();
    test::TempDir dir;
    test::write_file(dir / "exe", "x");
    std::unique_ptr<HttpsServer> server;
    // Nothing listens on this port, so the connection is refused. The other cases replace the
    // address with that of their server.
    std::string url = "https://127.0.0.1:" + std::to_string(test::free_port()) + kFilePath;
    if (c.peer != CheckErrorCase::Refused) {
        server = std::make_unique<HttpsServer>(c.peer == CheckErrorCase::Untrusted ? HttpsServer::Mode::Untrusted
                                                                                    : HttpsServer::Mode::Trusted);
        // The route is not tied to HEAD, so a fallback to GET would meet the same answer.
        Route r = file_route("*", c.status, {});
        if (c.peer == CheckErrorCase::Hang) r.action = Route::Action::Hang;
        server->set_routes({r});
        url = server->url(kFilePath);
    }
    // The short timeout keeps the hanging case to a fraction of a second.
    auto found = check_for_update(general_client(), url, dir / "exe", CheckOptions{.request_timeout = http::Millis(300)});
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().text(), c.text);
}

// A certificate that is not accepted reads the same as a server that cannot be reached. 401 and
// 403 share a text without the number, while 404 is shown with its code and reason.
INSTANTIATE_TEST_SUITE_P(
    Peers, CheckErrors,
    testing::Values(
        CheckErrorCase{"refused", CheckErrorCase::Refused, 0,
                       "Не удалось подключиться к серверу обновлений. Проверьте подключение к сети"},
        CheckErrorCase{"untrusted_certificate", CheckErrorCase::Untrusted, 200,
                       "Не удалось подключиться к серверу обновлений. Проверьте подключение к сети"},
        CheckErrorCase{"time_out", CheckErrorCase::Hang, 200,
                       "Превышено время ожидания ответа сервера. Проверьте интернет-соединение"},
        CheckErrorCase{"status_401", CheckErrorCase::Status, 401,
                       "Сервер временно отклонил запрос на проверку обновлений"},
        CheckErrorCase{"status_403", CheckErrorCase::Status, 403,
                       "Сервер временно отклонил запрос на проверку обновлений"},
        CheckErrorCase{"status_404", CheckErrorCase::Status, 404, "Сервер вернул статус HTTP 404 Not Found"}),
    [](const auto& info) { return std::string(info.param.name); });

// The download, with the file the server streams and the candidate it must become.
class Download : public testing::Test {
protected:
    Download() { test::write_file(published, body); }

    // The digest is computed from body at the time of the call, so a test that changes body must
    // do so first. The size is a parameter because some tests pass 0 or a wrong one.
    UpdateInfo info(std::uint64_t size) const { return {server.url(kFilePath), md5_of(body), size}; }
    Route published_route() const {
        Route r = file_route("GET", 200, {});
        r.body_file = published;
        return r;
    }
    // Each reported fraction is appended to fractions, which is not cleared between attempts.
    Result<Unit, UpdateError> download(const UpdateInfo& i, DownloadOptions o = {}) {
        return download_update_file(download_client(), i, candidate, [&](float f) { fractions.push_back(f); }, o);
    }

    test::TempDir dir;
    // The odd 17 bytes leave a short last block for any buffer of 32 bytes or more whose size is a
    // power of two. The length also exceeds the 1 MiB file limit set in the full-disk test.
    std::string body = std::string(3 * 1024 * 1024 + 17, 'q');
    fs::path published = dir / "published";
    // The fixture does not create the install directory, so a download into it succeeds only if
    // the directory is made on the way.
    fs::path candidate = dir / "install" / "quillmarsh-launcher.new";
    std::vector<float> fractions;
    HttpsServer server;
};

TEST_F(Download, WritesTheVerifiedCandidateWithTheExecutablesBits) {
    // The old content must be replaced, not appended to or taken as finished.
    test::write_file(candidate, "left by an earlier run");
    server.set_routes({published_route()});
    auto done = download(info(body.size()));
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(test::read_file(candidate), body);
#ifndef _WIN32  // Windows keeps no executable bits
    EXPECT_EQ(fs::status(candidate).permissions(), DownloadOptions{}.mode);
#endif
    ASSERT_FALSE(fractions.empty());
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, kFilePath);  // the first attempt asks for the address unchanged
    EXPECT_EQ(log[0].header("Pragma"), "no-cache");
}

TEST_F(Download, ARedirectIsFollowedToTheFile) {
    HttpsServer cdn;
    Route published = published_route();
    published.path = "/cdn/quillmarsh-launcher";
    cdn.set_routes({published});
    Route moved = Route::redirect(kFilePath, cdn.url("/cdn/quillmarsh-launcher"));
    moved.prefix = true;
    server.set_routes({moved});
    auto done = download(info(body.size()));
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(test::read_file(candidate), body);
    // One request at each host shows that following a redirect does not use up an attempt.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(cdn.requests().size(), 1u);
}

TEST_F(Download, AnUpperCaseExpectedDigestMatchesAndSizeZeroReportsNothing) {
    server.set_routes({published_route()});
    // With a size of 0 no fraction can be computed, so the callback must stay silent while the
    // transfer itself succeeds.
    UpdateInfo i = info(0);
    std::transform(i.md5.begin(), i.md5.end(), i.md5.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_TRUE(download(i));
    EXPECT_TRUE(fractions.empty());
}

TEST_F(Download, ABodyLongerThanItsSizeKeepsReportingTheWhole) {
    server.set_routes({published_route()});
    // The body is 3145745 bytes against a stated 1024, a ratio of about 3072, so the fraction has
    // to be capped at 1. The count is asserted first because the check below steps two elements
    // back from the end.
    ASSERT_TRUE(download(info(1024)));
    ASSERT_GT(fractions.size(), 1u);
    EXPECT_TRUE(std::all_of(fractions.end() - 2, fractions.end(), [](float f) { return f == 1.0f; }));
}

TEST_F(Download, AServerErrorIsTriedAgainAfterHalfASecondWithTheRetryStamp) {
    Route failing = file_route("GET", 500, {});
    Route r = file_route("GET", 200, {});
    // The turns are used one per request: the first gets the 500, the second the file.
    r.turns = {failing, published_route()};
    server.set_routes({r});
    const auto start = Clock::now();
    auto done = download(info(body.size()));
    ASSERT_TRUE(done) << done.error();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, kFilePath);
    EXPECT_TRUE(log[1].query.starts_with("_retry=")) << log[1].target;
}

TEST_F(Download, ARetryOfAnAddressWithAQueryAppendsTheStamp) {
    Route r = file_route("GET", 200, {});
    r.turns = {file_route("GET", 500, {}), published_route()};
    server.set_routes({r});
    UpdateInfo i = info(body.size());
    i.url += "?channel=stable";
    // The tiny pause unit makes the retry almost immediate; only the form of the second address
    // matters here.
    ASSERT_TRUE(download(i, {.pause_unit = std::chrono::milliseconds(1)}));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1].query.starts_with("channel=stable&_retry=")) << log[1].target;
}

TEST_F(Download, ThreeRefusalsEndAfterBothPauses) {
    server.set_routes({file_route("GET", 403, {})});
    const auto start = Clock::now();
    auto done = download(info(body.size()));
    ASSERT_FALSE(done);
    // Three attempts have two pauses between them, 500 ms and then 1000 ms with the default unit,
    // which makes 1500 ms the least time. A 403 is retried just as a 500 is.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(done.error().text(), "Сервер временно отклонил запрос на скачивание. Попробуйте повторить попытку позже");
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_FALSE(fs::exists(candidate));
}

// The candidate is written on a thread of its own: a write that fails part-way (here past the file-size
// limit, standing in for a full disk) must still fail the attempt, however late it is noticed.
// Linux only: Windows has no file-size limit of a process to stand in for the full disk.
#ifndef _WIN32
TEST_F(Download, ACandidateTheDiskStopsTakingFailsEachAttemptAndIsRemoved) {
    server.set_routes({published_route()});
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. At 1 MiB the write fails about a third of the way through the body.
    limit.rlim_cur = 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto done = download(info(body.size()), {.pause_unit = std::chrono::milliseconds(1)});
    // Restored before the result is checked: a failed ASSERT leaves the test at once, and the
    // limit would then stay on the whole process and its later tests.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().text().starts_with("Ошибка записи файла: ")) << done.error();
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_FALSE(fs::exists(candidate));
}
#endif

struct BrokenCase {
    const char* name;
    enum { Truncated, Mismatched, NoMd5 } kind;
    const char* text_start;
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenDownload : public Download, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenDownload, LeavesNoCandidate) {
    const auto& c = GetParam();
    Route r = published_route();
    UpdateInfo i = info(body.size());
    // The header promises 1000 bytes more than are sent, so the transfer ends early and counts as
    // a network error before any digest is compared.
    if (c.kind == BrokenCase::Truncated) r.content_length = body.size() + 1000;
    if (c.kind == BrokenCase::Mismatched) i.md5 = md5_of("another file");
    // The digest in front of the suffix is the right one, so this fails only if the whole expected
    // string is compared and not just its beginning.
    if (c.kind == BrokenCase::NoMd5) i.md5 += "-3";
    server.set_routes({r});
    auto done = download(i, {.pause_unit = std::chrono::milliseconds(1)});
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().text().starts_with(c.text_start)) << done.error();
    // A wrong checksum is retried like a broken transfer, so each kind uses all three attempts.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_FALSE(fs::exists(candidate));
}

// Only the start of each text is compared, because what follows depends on the error or on the
// digests.
INSTANTIATE_TEST_SUITE_P(Kinds, BrokenDownload,
                         testing::Values(BrokenCase{"truncated", BrokenCase::Truncated, "Ошибка сетевого соединения: "},
                                         BrokenCase{"mismatched", BrokenCase::Mismatched,
                                                    "Контрольная сумма файла не совпадает (ожидалось: "},
                                         BrokenCase{"expected_tag_no_md5", BrokenCase::NoMd5,
                                                    "Контрольная сумма файла не совпадает (ожидалось: "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Download, ASlowLinkThatNeverFallsSilentArrives) {
    body = std::string(2000, 'd');
    // Keeps the published file in step with body, although this route sends the bytes from memory.
    test::write_file(published, body);
    Route r = file_route("GET", 200, {}, body);
    // 2000 bytes in pieces of 200 make ten pieces with nine gaps of 300 ms. The total is well over
    // the 1000 ms limit while each gap is under it, so the download passes only if the limit
    // restarts with each piece that arrives.
    r.drip_bytes = 200;
    r.drip_interval = std::chrono::milliseconds(300);  // 2.7 s in all, never a second without a byte
    server.set_routes({r});
    auto done = download(info(body.size()), {.inactivity = http::Millis(1000)});
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(test::read_file(candidate), body);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Download, ASilenceAsLongAsTheLimitFailsAndDeletesThePartialCandidate) {
    Route r = published_route();
    // The route switches from the file to the body in memory, which is sent up to the first 1000
    // bytes and then stalls. By then the candidate may already hold data, which has to be gone
    // after the failure.
    r.body_file.reset();
    r.body = body;
    r.action = Route::Action::StallBody;
    r.stall_after = 1000;
    server.set_routes({r});
    auto done = download(info(body.size()), {.inactivity = http::Millis(1000), .pause_unit = std::chrono::milliseconds(1)});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "Превышено время ожидания ответа сервера. Проверьте интернет-соединение");
    EXPECT_FALSE(fs::exists(candidate));
}

TEST_F(Download, AHeadThatNeverComesIsASilenceToo) {
    Route r = published_route();
    // No status line or header arrives here, so the inactivity limit must already run while
    // waiting for the answer to begin. The user sees the same text as for a stalled body.
    r.action = Route::Action::Hang;
    server.set_routes({r});
    auto done = download(info(body.size()), {.inactivity = http::Millis(300), .pause_unit = std::chrono::milliseconds(1)});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "Превышено время ожидания ответа сервера. Проверьте интернет-соединение");
}

}  // namespace
}  // namespace qm::updater
