// The cap on the back end's answers: an answer up to 16 MiB is read, a larger one fails as an unreadable body
// however it arrives, and the transfer ends at the cap instead of reading on.
#include <gtest/gtest.h>

#include <chrono>

#include "fixture.hpp"

namespace qm {
namespace {

using namespace api;
using namespace api::test_fixture;
using qm::test::HttpsServer;
using qm::test::Route;

// An empty server list, padded with blanks (which JSON allows after the value) to `size` bytes.
Route padded_envelope(std::uint64_t size, Route::Length length) {
    std::string body = envelope(200, "ok", "[]");
    body.resize(size, ' ');
    Route r = Route::answer("GET", "/catalog/servers", 200, std::move(body));
    r.length = length;
    return r;
}

struct CapCase {
    std::string name;
    Route route;
    bool read;  // false: ApiError::Connection with the warning that the body could not be read
};
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class AnswerCap : public ::testing::TestWithParam<CapCase> {
protected:
    HttpsServer server;
};

TEST_P(AnswerCap, ReadsUpToTheCapOnly) {
    server.set_routes({GetParam().route});
    LogCapture logs;
    auto servers = client_for(server.base_url()).get_servers();
    if (GetParam().read) {
        ASSERT_TRUE(servers.ok()) << logs.text();
        EXPECT_TRUE(servers->empty());
    } else {
        ASSERT_FALSE(servers.ok());
        EXPECT_EQ(servers.error(), ApiError::connection());
        ASSERT_EQ(logs.lines().size(), 1u) << logs.text();
        EXPECT_TRUE(matches(logs.lines()[0], "WARN GET bytes read error: {}")) << logs.text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerCap,
    ::testing::Values(CapCase{"at the cap", padded_envelope(kMaxAnswerBytes, Route::Length::Announced), true},
                      CapCase{"one byte over, announced", padded_envelope(kMaxAnswerBytes + 1, Route::Length::Announced),
                              false},
                      CapCase{"one byte over, chunked", padded_envelope(kMaxAnswerBytes + 1, Route::Length::Chunked),
                              false}));

// A chunked answer that goes silent after the cap: the request ends as the cap is passed. A client that read on
// would meet the silence, which only its time-out ends, so it would take at least the whole time-out: that bound
// tells the two apart without a guess at how fast a loaded machine moves 17 MiB.
TEST(AnswerCapTiming, ABodyBeyondTheCapEndsAtTheCapNotAtTheEnd) {
    HttpsServer server;
    Route endless = Route::answer("GET", "/catalog/servers", 200, "");
    endless.body_size = kMaxAnswerBytes + (2u << 20);
    endless.length = Route::Length::Chunked;
    endless.action = Route::Action::StallBody;
    endless.stall_after = kMaxAnswerBytes + (1u << 20);
    server.set_routes({endless});
    LogCapture logs;
    const ClientOptions options = patient_timeouts();
    ApiClient client = client_for(server.base_url(), options);
    auto started = std::chrono::steady_clock::now();
    auto servers = client.get_servers();
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(servers.error(), ApiError::connection());
    EXPECT_LT(took, *options.api.total_timeout);
    ASSERT_EQ(logs.lines().size(), 1u) << logs.text();
    EXPECT_TRUE(matches(logs.lines()[0], "WARN GET bytes read error: {}")) << logs.text();
}

}  // namespace
}  // namespace qm
