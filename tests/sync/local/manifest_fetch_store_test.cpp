// The manifest fetch over HTTP: against the test object store (signatures checked strictly), and against a
// scripted server for the failures that a store does not produce on request.
#include <gtest/gtest.h>

#include "support/fault_server.hpp"
#include "support/s3_peer.hpp"
#include "sync/manifest_fetch.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Holds the version and slug that the tests pass to fetch_manifest, so the stored object and the
// expected request path must change together with those arguments.
const std::string kKey = "launcher/clients/1.20.1/alpha/manifest.json";
// javaVersion 21 differs from the reader's default of 17, so a test that sees 21 knows the value
// came from the document.
const std::string kGood = R"({"serverSlug": "alpha", "minecraftVersion": "1.20.1", "javaVersion": 21})";
// The 700 ms limits lie well below the 2 s stalls of the scripted replies, so a stall ends as a
// time-out; the 1 ms pause keeps three attempts short.
const sync::S3Limits kLimits{.head_timeout = 700ms, .body_timeout = 700ms, .chunk_timeout = 700ms, .retry_pause = 1ms};
// Against the real store, which tests no time limit: its one JavaScript thread can take seconds on a loaded machine.
const sync::S3Limits kPeerLimits{.head_timeout = 30s, .body_timeout = 30s, .chunk_timeout = 30s, .retry_pause = 1ms};

http::Client client() { return *http::Client::create({}); }

class ManifestFetchFromStore : public ::testing::Test {
protected:
    // Signs with the credentials and region that the peer itself reports. The slash added to the
    // base address must not appear twice in the request path, or the object would not be found
    // under its key.
    Result<sync::ClientManifest, std::string> fetch(const test::S3Peer& peer, std::string_view slug) {
        const auto& o = peer.options();
        sync::S3Auth auth{o.access_key, o.secret_key, o.region};
        return sync::fetch_manifest(client(), peer.base_url() + "/", auth, "1.20.1", slug, kPeerLimits);
    }
};

TEST_F(ManifestFetchFromStore, ReadsTheBuildsManifest) {
    test::S3Peer peer({.objects = {{kKey, kGood}}});
    ASSERT_EQ(peer.failure(), "");
    auto m = fetch(peer, "alpha");
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->java_version, 21u);
}

TEST_F(ManifestFetchFromStore, MissingManifestIsTheBuildNotFound) {
    test::S3Peer peer({.objects = {{kKey, kGood}}});
    ASSERT_EQ(peer.failure(), "");
    // Only the 'alpha' key was put into the store, so asking for 'beta' leads to the 404.
    auto m = fetch(peer, "beta");
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(),
              "Файлы сборки 'beta' не найдены на сервере (HTTP 404). Пожалуйста, обратитесь к администрации.");
}

struct WireCase {
    // Becomes the last part of the test's name, where gtest accepts only letters, digits and
    // underscores, and each name once.
    std::string name;
    test::FaultReply reply;
    std::string last_error;  // the start of the text after the give-up prefix
};
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class ManifestFetchOverHttpFails : public ::testing::TestWithParam<WireCase> {};

TEST_P(ManifestFetchOverHttpFails, ThreeTimesThenGivesUp) {
    // The callback ignores the attempt number, so each attempt meets the same failure and the
    // fetch runs out of attempts.
    test::FaultServer server([](const test::RecordedRequest&, std::size_t) { return GetParam().reply; });
    sync::S3Auth auth{"AK", "secret", "eu-test-1"};
    auto m = sync::fetch_manifest(client(), server.url() + "/bucket", auth, "1.20.1", "alpha", kLimits);
    ASSERT_FALSE(m.ok());
    std::string prefix = "Не удалось загрузить данные сборки 'alpha' с сервера: " + GetParam().last_error;
    // rfind from position 0 can match only at the start, which makes this a prefix test; the text
    // after the prefix may vary.
    EXPECT_EQ(m.error().rfind(prefix, 0), 0u) << m.error();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/bucket/" + kKey);
    // Only the start is compared, because the rest of an AWS4 header depends on the date and the
    // signature.
    EXPECT_EQ(requests[0].headers["authorization"].rfind("AWS4-HMAC-SHA256 Credential=AK/", 0), 0u);
}

test::FaultReply reply(int status, std::string body) {
    test::FaultReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}
test::FaultReply stalled_head() {
    auto r = reply(200, kGood);
    r.stall_before_head = 2s;
    return r;
}
// Leading spaces are valid JSON whitespace, so the body would parse if it arrived whole. Stalling
// after 100 of more than 4096 bytes means that the head was received, which selects the body
// time-out and not the head one.
test::FaultReply stalled_body() {
    auto r = reply(200, std::string(4096, ' ') + kGood);
    r.stall_after_bytes = 100;
    r.stall = 2s;
    return r;
}
test::FaultReply cut_body() {
    auto r = reply(200, std::string(4096, ' ') + kGood);
    r.truncate_after = 100;
    return r;
}

// The time-out texts are fixed wording: they name 10 seconds here although kLimits sets 700 ms.
INSTANTIATE_TEST_SUITE_P(
    Store, ManifestFetchOverHttpFails,
    ::testing::Values(WireCase{"server_error", reply(500, "<Error><Code>InternalError</Code></Error>"),
                               "HTTP 500 Internal Server Error: InternalError"},
                      WireCase{"invalid_manifest", reply(200, R"({"serverSlug": 1})"),
                               "Ошибка десериализации JSON манифеста: "},
                      WireCase{"no_answer", stalled_head(), "Превышено время ожидания ответа сервера (10 сек)"},
                      WireCase{"stalled_body", stalled_body(), "Превышен таймаут чтения данных манифеста (10 сек)"},
                      WireCase{"body_cut_short", cut_body(), "Ошибка чтения данных: "}),
    [](const auto& info) { return info.param.name; });

TEST(ManifestFetchOverHttp, NoServerIsANetworkError) {
    sync::S3Auth auth{"AK", "secret", "eu-test-1"};
    // No server is started on this port, so the attempts fail before there is an HTTP status to
    // report.
    auto base = "http://127.0.0.1:" + std::to_string(test::free_port());
    auto m = sync::fetch_manifest(client(), base, auth, "1.20.1", "alpha", kLimits);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().rfind("Не удалось загрузить данные сборки 'alpha' с сервера: Ошибка сети: ", 0), 0u) << m.error();
}

}  // namespace
}  // namespace qm
