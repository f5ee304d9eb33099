// The paged listing against the fault-injecting double: paging, encodings, retries and the mended cases.
#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <stop_token>
#include <thread>
#include <string>
#include <vector>

#include "support/fault_server.hpp"
#include "support/s3_test_util.hpp"
#include "sync/s3_list.hpp"

namespace qm {
namespace {

using test::FaultReply;
using test::FaultServer;
using test::listing_page;
using test::RecordedRequest;
using Strings = std::vector<std::string>;

// Checks the paged listing against a local server that answers by request index, so index 0 is the
// first page or the first attempt, depending on the test. A listing either returns the keys of all
// its pages or an error; a failure on a later page gives no partial result. Pages are retried up
// to three times each, while a refused address, a stop request or a repeated token ends the
// listing at once with a text of its own. Most tests therefore compare both the text and the
// number of requests, since either alone could hide a wrong retry.
constexpr std::string_view kFailedPrefix = "Не удалось получить список файлов с сервера после 3 попыток: ";

// Returns the plain vector of objects. Tests that need the whole flag, the filter or the stop
// token call fetch_s3_listing, and those with an unusual base call the function directly.
auto list(const FaultServer& server, std::string_view prefix, const sync::S3Limits& limits = test::short_limits()) {
    return sync::fetch_s3_xml_list(test::test_client(), server.url() + "/bucket", prefix, test::test_auth(), limits);
}

TEST(FetchS3XmlList, FollowsTokensAndEncodesPrefixAndToken) {
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        // The token holds +, / and =, which have a meaning of their own in a query. Sent
        // unencoded, the + could be read as a space and the store would get another token.
        if (i == 0) return FaultReply{200, {}, listing_page({"launcher/my dir/a", "launcher/my dir/b"}, "true", "a+b/c=")};
        return FaultReply{200, {}, listing_page({"launcher/my dir/c"})};
    });
    // Three slashes at the end of the base must shrink to one, as the expected targets show.
    auto result = sync::fetch_s3_xml_list(test::test_client(), server.url() + "/bucket///", "launcher/my dir/",
                                          test::test_auth(), test::short_limits());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::keys_of(*result), (Strings{"launcher/my dir/a", "launcher/my dir/b", "launcher/my dir/c"}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // In the query the slashes of the prefix are encoded as %2F, unlike those in an object's path,
    // which stay as they are.
    EXPECT_EQ(requests[0].target, "/bucket/?list-type=2&prefix=launcher%2Fmy%20dir%2F");
    EXPECT_EQ(requests[1].target, "/bucket/?list-type=2&prefix=launcher%2Fmy%20dir%2F&continuation-token=a%2Bb%2Fc%3D");
    auto port = server.url().substr(server.url().rfind(':') + 1);
    // The host header carries the port because it is not the default one. The signature covers
    // this header, so signed and sent value must agree.
    EXPECT_EQ(requests[0].headers["host"], "127.0.0.1:" + port);
    EXPECT_EQ(requests[0].headers["user-agent"], "QuillMarshLauncher/0.1.0");
    // Just the start is compared: the rest of the header depends on the time of the request.
    EXPECT_EQ(requests[0].headers["authorization"].rfind("AWS4-HMAC-SHA256 Credential=QMTESTACCESSKEY/", 0), 0u);
}

TEST(FetchS3XmlList, TellsEachPageWithItsFirstIndexBeforeTheNextPageIsAskedFor) {
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        if (i == 0) return FaultReply{200, {}, listing_page({"p/a", "p/b"}, "true", "t1")};
        // An empty page in the middle that still has a token: it must be followed, but there is
        // nothing to tell the callback.
        if (i == 1) return FaultReply{200, {}, listing_page({}, "true", "t2")};
        return FaultReply{200, {}, listing_page({"p/c"})};
    });
    std::vector<std::pair<std::size_t, Strings>> told;
    std::vector<std::size_t> requests_when_told;
    auto result = sync::fetch_s3_xml_list(
        test::test_client(), server.url() + "/bucket", "p/", test::test_auth(), test::short_limits(),
        [&](std::size_t first, std::span<const sync::S3ObjectItem> page) {
            // The keys are copied out of the page, because a span does not own the objects it
            // shows.
            told.emplace_back(first, test::keys_of({page.begin(), page.end()}));
            // The count at the moment of the call tells whether the next page had already been
            // asked for.
            requests_when_told.push_back(server.requests().size());
        });
    ASSERT_TRUE(result) << result.error();
    // "p/c" has index 2: two objects came before it and the empty page added none.
    EXPECT_EQ(told, (std::vector<std::pair<std::size_t, Strings>>{{0, {"p/a", "p/b"}}, {2, {"p/c"}}}));
    // The first page is told after one request. The value 3 belongs to the last page, since the
    // second page caused no call.
    EXPECT_EQ(requests_when_told, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(test::keys_of(*result), (Strings{"p/a", "p/b", "p/c"}));
}

// The filter works on objects and not on pages: a page whose objects are all refused must still
// lead to the next one.
TEST(FetchS3Listing, KeepsOnlyWhatItsFilterAcceptsAndStillFollowsEveryPage) {
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        // One of three keys is refused here, and on the second page the only one. The second page
        // is thus empty after filtering, yet its token t2 has to be used.
        if (i == 0) return FaultReply{200, {}, listing_page({"p/a.jar", "p/sub/x", "p/b.jar"}, "true", "t1")};
        if (i == 1) return FaultReply{200, {}, listing_page({"p/sub/y"}, "true", "t2")};
        return FaultReply{200, {}, listing_page({"p/sub/z", "p/c.jar"})};
    });
    std::vector<std::pair<std::size_t, Strings>> told;
    // The empty braces before the filter stand for the stop token; a default one can never ask for
    // a stop.
    auto result = sync::fetch_s3_listing(
        test::test_client(), server.url() + "/bucket", "p/", test::test_auth(), test::short_limits(),
        [&](std::size_t first, std::span<const sync::S3ObjectItem> page) {
            told.emplace_back(first, test::keys_of({page.begin(), page.end()}));
        },
        {}, [](const sync::S3ObjectItem& item) { return item.key.find("/sub/") == std::string::npos; });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(server.requests().size(), 3u);
    // whole speaks of the store's pages, not of the filter: refused objects do not make the
    // listing incomplete.
    EXPECT_TRUE(result->whole);
    EXPECT_EQ(test::keys_of(result->items), (Strings{"p/a.jar", "p/b.jar", "p/c.jar"}));
    // The indices count the kept objects, as the listing holds them.
    EXPECT_EQ(told, (std::vector<std::pair<std::size_t, Strings>>{{0, {"p/a.jar", "p/b.jar"}}, {2, {"p/c.jar"}}}));
}

TEST(FetchS3XmlList, EmptyPrefixAndEmptyFolder) {
    // An empty listing is a success with no items, as long as the reply really is a listing.
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, listing_page({})}; });
    auto result = list(server, "");
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->empty());
    // The prefix parameter is sent even when it is empty.
    EXPECT_EQ(server.requests().at(0).target, "/bucket/?list-type=2&prefix=");
}

// nullopt stands for a missing element, which is not the same case as an element with blank text.
struct TruncCase {
    std::optional<std::string> truncated;
    std::optional<std::string> token;
    std::size_t requests;
    bool whole;  // the store said plainly that nothing follows: the last page's IsTruncated is "false"
};
// The cases have no name generator and are just numbered, so this text is what identifies a
// failing one.
void PrintTo(const TruncCase& c, std::ostream* os) {
    *os << "IsTruncated=" << c.truncated.value_or("(none)") << " token=" << c.token.value_or("(none)");
}

class ListingContinuation : public ::testing::TestWithParam<TruncCase> {};
TEST_P(ListingContinuation, GoesOnOnlyWhenTruncatedWithATokenAndIsWholeOnlyWhenTheLastPageSaysSo) {
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        // The flags of the case apply to the first page. A second request, if there is one, gets a
        // final page with one more key.
        if (i == 0) return FaultReply{200, {}, listing_page({"k1"}, GetParam().truncated, GetParam().token)};
        return FaultReply{200, {}, listing_page({"k2"})};
    });
    auto result = sync::fetch_s3_listing(test::test_client(), server.url() + "/bucket", "p/", test::test_auth(),
                                         test::short_limits());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(server.requests().size(), GetParam().requests);
    // Each page holds one key, so the number of items must equal the number of requests: k1 alone,
    // or k1 and k2.
    EXPECT_EQ(result->items.size(), GetParam().requests);
    EXPECT_EQ(result->whole, GetParam().whole);
}
// Letter case and surrounding white space do not matter, but the word must be exact: "1", "yes"
// and "truee" neither continue nor count as an end. "false" ends the listing even if a token is
// present. "true" with a missing or blank token cannot go on, so it stops after one page and is
// not whole.
INSTANTIATE_TEST_SUITE_P(Flags, ListingContinuation,
                         ::testing::Values(TruncCase{"true", "t", 2, true}, TruncCase{"True", "t", 2, true},
                                           TruncCase{"TRUE", "t", 2, true}, TruncCase{" \n true\t", "t", 2, true},
                                           TruncCase{"false", "t", 1, true}, TruncCase{" FALSE ", std::nullopt, 1, true},
                                           TruncCase{"1", "t", 1, false}, TruncCase{"yes", "t", 1, false},
                                           TruncCase{"truee", "t", 1, false}, TruncCase{std::nullopt, "t", 1, false},
                                           TruncCase{"true", std::nullopt, 1, false},
                                           TruncCase{"true", "  ", 1, false}));

// A connection that closes in the middle of a page gives a reply that reads as complete to the transfer: the
// page itself must show that it is cut.
TEST(FetchS3XmlList, APageCutShortIsAFailedAttemptAndTheNextAttemptGetsItWhole) {
    // Declared before the server, whose lambda refers to it, so it is still alive while the server
    // shuts down.
    const std::string page = listing_page({"mods/a.jar", "mods/b.jar", "mods/c.jar"});
    FaultServer server([&](const RecordedRequest&, std::size_t i) {
        // The first attempt gets 40 percent of the page as a normal, complete reply. No transfer
        // error occurs; the missing end tag is the sign of the cut.
        return FaultReply{200, {}, i == 0 ? page.substr(0, page.size() * 2 / 5) : page};
    });
    test::LogCapture logs;
    auto result = list(server, "mods/");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::keys_of(*result), (Strings{"mods/a.jar", "mods/b.jar", "mods/c.jar"}));
    // Both requests are for the same page. The keys of the cut attempt must not be added to those
    // of the second, or mods/a.jar could appear twice.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_NE(logs.text().find("Попытка 1/3: сбой чтения списка S3 ('mods/'): список файлов оборван"), std::string::npos)
        << logs.text();
}

TEST(FetchS3XmlList, APageThatIsAlwaysCutShortFailsTheListing) {
    const std::string page = listing_page({"mods/a.jar", "mods/b.jar"});
    FaultServer server([&](const RecordedRequest&, std::size_t) {
        // Everything but the closing tag is there, all keys included. The page is refused all the
        // same, because nothing proves that no entry is missing.
        return FaultReply{200, {}, page.substr(0, page.rfind("</ListBucketResult>"))};
    });
    auto result = list(server, "mods/");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string(kFailedPrefix) +
                                  "Ошибка чтения данных ответа: список файлов оборван (нет </ListBucketResult>)");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(FetchS3XmlList, AStopRequestEndsThePauseBetweenAttempts) {
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{503, {}, "<Error/>"}; });
    std::stop_source stop;
    // The stop comes 300 ms after the start, when the 503 has arrived and the 20 s pause is
    // running. The jthread joins in its destructor, and the stop source is declared before it, so
    // the reference stays valid.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    auto started = std::chrono::steady_clock::now();
    auto result = sync::fetch_s3_listing(test::test_client(), server.url() + "/bucket", "p/", test::test_auth(),
                                         test::short_limits(http::Millis(20'000)), {}, stop.get_token());
    ASSERT_FALSE(result);
    // A stop has its own text without the "after 3 attempts" prefix, so a caller can tell it from
    // a failing store.
    EXPECT_EQ(result.error(), "Получение списка файлов с сервера остановлено");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));  // not the 20 s pause
    // After the stop no further attempt is made.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(FetchS3XmlList, TokenIsEntityDecodedBeforeItIsSentBack) {
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        // Both the key and the token carry XML entities. The token decodes to "x&y+" and is then
        // encoded for the query as "x%26y%2B"; without the decoding the store would get back
        // "x&amp;y&#x2B;", which it did not issue.
        if (i == 0) return FaultReply{200, {}, listing_page({"R&amp;D/a"}, "true", "x&amp;y&#x2B;")};
        return FaultReply{200, {}, listing_page({})};
    });
    auto result = list(server, "");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::keys_of(*result), (Strings{"R&D/a"}));
    EXPECT_EQ(server.requests().at(1).target, "/bucket/?list-type=2&prefix=&continuation-token=x%26y%2B");
}

// Element names are matched without regard to case, but the text inside them is kept: keys are
// case-sensitive, and a lowered "Mods/Big.JAR" would name another object.
TEST(FetchS3XmlList, LowerCaseTagsListWithTheKeysOwnCase) {
    FaultServer server([](const RecordedRequest&, std::size_t) {
        return FaultReply{200, {},
                          "<ListBucketResult><Contents><key>Mods/Big.JAR</key><size>12</size></Contents>"
                          "<istruncated>false</istruncated></ListBucketResult>"};
    });
    auto result = list(server, "Mods/");
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->at(0).key, "Mods/Big.JAR");
    EXPECT_EQ(result->at(0).size, 12u);
}

// A 404 for a listing uses all three attempts, whereas the object download gives up on the first
// 404.
TEST(FetchS3XmlList, StatusIsTriedThreeTimesWithGrowingPausesAndShowsOnlyCodeAndMessage) {
    FaultServer server([](const RecordedRequest&, std::size_t) {
        // The body repeats the access key id and the string to sign, which stand in for details
        // that must not leave the parser.
        return FaultReply{404, {},
                          "<Error><Code>NoSuchBucket</Code><Message>The bucket does not exist</Message>"
                          "<AWSAccessKeyId>QMTESTACCESSKEY</AWSAccessKeyId><StringToSign>AWS4-HMAC-SHA256\n1"
                          "</StringToSign></Error>"};
    });
    test::LogCapture logs;
    auto result = list(server, "launcher/java/", test::short_limits(http::Millis(300)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string(kFailedPrefix) + "HTTP 404 Not Found: NoSuchBucket: The bucket does not exist");
    auto r = server.requests();
    ASSERT_EQ(r.size(), 3u);
    // The second pause is twice the first. Lower bounds are enough, since a slow machine can just
    // lengthen the gaps.
    EXPECT_GE(r[1].at - r[0].at, std::chrono::milliseconds(300));
    EXPECT_GE(r[2].at - r[1].at, std::chrono::milliseconds(600));
    auto text = logs.text();
    EXPECT_NE(text.find("Попытка 1/3: ошибка доступа к S3 для префикса 'launcher/java/' (HTTP 404 Not Found): "
                        "NoSuchBucket: The bucket does not exist"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Попытка 3/3"), std::string::npos);
    EXPECT_NE(text.find("Не удалось получить список файлов S3 для 'launcher/java/' после 3 попыток: HTTP 404"),
              std::string::npos);
    // Log and returned text are both searched, because they are built separately. The list covers
    // what the body echoes and also the signing secret, which the store does not send at all.
    for (auto leak : {"QMTESTACCESSKEY", "StringToSign", "AWS4-HMAC-SHA256", "qm-test-secret"}) {
        EXPECT_EQ(text.find(leak), std::string::npos) << leak;
        EXPECT_EQ(result.error().find(leak), std::string::npos) << leak;
    }
}

TEST(FetchS3XmlList, AFailingSecondPageDropsTheFirst) {
    // Index 0 is the first page; indices 1 to 3 are the three attempts at the second.
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        if (i == 0) return FaultReply{200, {}, listing_page({"a"}, "true", "t1")};
        return FaultReply{503, {}, "<Error><Code>SlowDown</Code></Error>"};
    });
    auto result = list(server, "");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string(kFailedPrefix) + "HTTP 503 Service Unavailable: SlowDown");
    // 1 + 3 = 4: a page that has arrived is not asked for again when a later one fails, and its
    // key "a" is not returned.
    EXPECT_EQ(server.requests().size(), 4u);
}

// A reply of 200 that is no listing must not pass for an empty folder: the mirror would delete every managed
// file of the build.
TEST(FetchS3XmlList, A200ThatIsNoListingIsAFailedAttempt) {
    FaultServer server([](const RecordedRequest&, std::size_t) {
        // A sign-in page answers 200 with well-formed HTML, so neither the status nor the transfer
        // gives it away. The content has to be looked at.
        return FaultReply{200, {{"Content-Type", "text/html"}}, "<html><body>Captive portal</body></html>"};
    });
    auto result = list(server, "clients/main/mods/");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string(kFailedPrefix) + "Ответ сервера не является списком файлов S3");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(FetchS3XmlList, A200ThatIsNoListingIsRetried) {
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        // An error document under status 200 is treated like any other page that is no listing: a
        // failed attempt, followed by a second one.
        if (i == 0) return FaultReply{200, {}, "<Error><Code>InternalError</Code></Error>"};
        return FaultReply{200, {}, listing_page({"a"})};
    });
    auto result = list(server, "");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::keys_of(*result), (Strings{"a"}));
}

TEST(FetchS3XmlList, ARepeatedTokenEndsTheListingWithAnError) {
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        // t1, t2, then t1 again: without the check this pages forever
        std::string token = i % 2 == 0 ? "t1" : "t2";
        // The keys k0, k1, k2 differ, so nothing but the token shows the loop. A comparison with
        // the previous token alone would miss it, since t1 and t2 alternate.
        return FaultReply{200, {}, listing_page({"k" + std::to_string(i)}, "true", token)};
    });
    test::LogCapture logs;
    auto result = list(server, "p/");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Не удалось получить список файлов с сервера: сервер повторяет маркер продолжения списка");
    // Three pages, not three attempts: the third brings t1 for the second time, and the listing
    // stops at once.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_NE(logs.text().find("маркер продолжения повторяется"), std::string::npos);
}

TEST(FetchS3XmlList, AStalledHeadTimesOut) {
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        FaultReply reply{200, {}, listing_page({"a"})};
        // The first reply is held back longer than the short limits allow; the second comes
        // without delay, so the listing succeeds.
        if (i == 0) reply.stall_before_head = std::chrono::seconds(5);
        return reply;
    });
    test::LogCapture logs;
    auto result = list(server, "p/");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_NE(logs.text().find("Попытка 1/3: таймаут запроса списка S3 ('p/')"), std::string::npos);
}

TEST(FetchS3XmlList, ABodyThatDoesNotArriveInTimeFailsEveryAttempt) {
    FaultServer server([](const RecordedRequest&, std::size_t) {
        FaultReply reply{200, {}, listing_page({"a", "b", "c"})};
        // The head and 40 bytes arrive before the stall, so the time-out for the body is the one
        // that ends the attempt. All three attempts meet the same fault.
        reply.stall_after_bytes = 40;
        reply.stall = std::chrono::seconds(5);
        return reply;
    });
    auto result = list(server, "p/");
    ASSERT_FALSE(result);
    // The 10 seconds belong to the expected wording; the limit in force here is the one from
    // short_limits, shorter than the 5 s stall.
    EXPECT_EQ(result.error(), std::string(kFailedPrefix) + "Превышено время ожидания передачи данных сервера (10 сек)");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(FetchS3XmlList, ABodyCutShortIsAReadError) {
    FaultServer server([](const RecordedRequest&, std::size_t) {
        FaultReply reply{200, {}, listing_page({"a", "b"})};
        // Here the transfer itself breaks off, and the error comes from reading the body. In the
        // tests with a cut page the body arrives normally and the check for the end tag finds the
        // fault.
        reply.truncate_after = 50;
        return reply;
    });
    auto result = list(server, "p/");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(std::string(kFailedPrefix) + "Ошибка чтения данных ответа: ", 0), 0u) << result.error();
}

TEST(FetchS3XmlList, NoStoreListeningIsANetworkError) {
    std::string base;
    {
        FaultServer gone([](const RecordedRequest&, std::size_t) { return FaultReply{}; });
        // The address outlives the server, which is destroyed at the end of the block, so the port
        // no longer answers.
        base = gone.url() + "/bucket";
    }
    auto result = sync::fetch_s3_xml_list(test::test_client(), base, "p/", test::test_auth(), test::short_limits());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(std::string(kFailedPrefix) + "Ошибка сети: ", 0), 0u) << result.error();
}

TEST(FetchS3XmlList, PlainHttpToAnotherHostIsRefusedBeforeAnyRequest) {
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, listing_page({})}; });
    // Taking the port from the running server lets the address with the other host lead to that
    // same server.
    auto port = server.url().substr(server.url().rfind(':') + 1);
    test::LogCapture logs;
    // 0.0.0.0 reaches this machine, so a request that slipped through would show up below.
    auto result = sync::fetch_s3_xml_list(test::test_client(), "http://0.0.0.0:" + port + "/bucket", "p/",
                                          test::test_auth(), test::short_limits());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Некорректный адрес списка файлов: хранилище доступно только по https (http допускается лишь для "
              "локального адреса)");
    // The refusal has to come before anything is sent, as a signed request over plain http would
    // already show its headers on the way.
    EXPECT_TRUE(server.requests().empty());
    // The log names the refused address. The search stops before the port, which changes from run
    // to run.
    EXPECT_NE(logs.text().find("Некорректный URL S3 'http://0.0.0.0:"), std::string::npos);
}

TEST(FetchS3XmlList, AnUnparsableBaseIsRefused) {
    // No server is needed: the base already fails as a URL. The text lacks the "after 3 attempts"
    // prefix, since a retry could not change the outcome.
    auto result = sync::fetch_s3_xml_list(test::test_client(), "not a url", "p/", test::test_auth());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("Некорректный адрес списка файлов: ", 0), 0u);
}

}  // namespace
}  // namespace qm
