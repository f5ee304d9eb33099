/*
 * Tests the manifest fetch without network or waiting, by passing in functions that take the place
 * of the request and the pause. Script hands out prepared replies, one per attempt, notes the URLs
 * and pauses, and captures the log. A test fills it, calls fetch once, and then compares the
 * result with the requests, pauses and warnings that were recorded. The cases cover success, the
 * 404 that ends at once, failures that are tried three times, and the building or refusal of the
 * URL before a request.
 */
#include "sync/manifest_fetch.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "support/log_capture.hpp"

namespace qm {
namespace {

using Outcome = sync::ManifestReply::Outcome;
using std::chrono::milliseconds;

const std::string kGood = R"({"serverSlug": "alpha", "minecraftVersion": "1.20.1", "javaVersion": 21})";

// A scripted store: answers the attempts in order and records the URLs and pauses.
struct Script {
    // One reply is used up per request, so the number of replies is also the number of requests
    // that a test allows.
    std::deque<sync::ManifestReply> replies;
    std::vector<std::string> urls;
    std::vector<milliseconds> pauses;
    test::LogCapture logs;

    Script(std::initializer_list<sync::ManifestReply> r) : replies(r) {}

    // The defaults describe one build, 'alpha' for 1.20.1, and the expected texts and URLs below
    // repeat them. The URL tests pass their own values instead.
    Result<sync::ClientManifest, std::string> fetch(std::string_view base = "https://store.example/bucket",
                                                    std::string_view version = "1.20.1",
                                                    std::string_view slug = "alpha") {
        auto get = [this](const sync::StoreUrl& url) {
            urls.push_back(url.text);
            EXPECT_FALSE(replies.empty()) << "one request too many";
            // EXPECT_FALSE only records the failure and goes on, so this return is needed: calling
            // front() on an empty deque is undefined behaviour.
            if (replies.empty()) return sync::ManifestReply{};
            auto r = replies.front();
            replies.pop_front();
            return r;
        };
        // Records the pause and does not sleep, so the retry tests take no real time and can
        // compare the exact durations.
        auto pause = [this](milliseconds d) { pauses.push_back(d); };
        // 300 ms is the base pause; the pauses expected after failures are multiples of it.
        return sync::fetch_manifest_with(get, pause, milliseconds(300), base, version, slug);
    }
    // Counts the log's level word with a space on both sides. A message that itself contained "
    // WARN " would be counted too, so the scripted texts must not contain it.
    std::size_t warnings() {
        std::size_t n = 0;
        std::string s = logs.text();
        for (auto pos = s.find(" WARN "); pos != std::string::npos; pos = s.find(" WARN ", pos + 1)) ++n;
        return n;
    }
    std::string logged() { return logs.text(); }
};

// An Ok outcome says only that the body arrived; whether it is a valid manifest is decided later
// by the reader, so broken JSON is passed through here too.
sync::ManifestReply ok_body(std::string body) { return {Outcome::Ok, 200, std::move(body)}; }
sync::ManifestReply status(long code, std::string body) { return {Outcome::Status, code, std::move(body)}; }

TEST(ManifestFetch, FirstAttemptGivesTheManifestWithoutWarningOrPause) {
    Script s{ok_body(kGood)};
    auto m = s.fetch();
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->java_version, 21u);
    EXPECT_EQ(s.urls, std::vector<std::string>{"https://store.example/bucket/launcher/clients/1.20.1/alpha/manifest.json"});
    EXPECT_TRUE(s.pauses.empty());
    EXPECT_EQ(s.warnings(), 0u);
}

// A missing manifest is final: unlike the other failures it is not tried again, so one reply is
// enough, and a second request would fail the test inside Script.
TEST(ManifestFetch, NotFoundEndsAtOnceWithOneWarningNamingTheKey) {
    Script s{status(404, "<Error><Code>NoSuchKey</Code></Error>")};
    auto m = s.fetch();
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(),
              "Файлы сборки 'alpha' не найдены на сервере (HTTP 404). Пожалуйста, обратитесь к администрации.");
    EXPECT_EQ(s.urls.size(), 1u);
    EXPECT_TRUE(s.pauses.empty());
    EXPECT_EQ(s.warnings(), 1u);
    // The warning shows the object key and, from the XML body, only the text of the Code element.
    EXPECT_NE(s.logged().find("Попытка 1/3: манифест 'alpha' недоступен в S3 по пути "
                              "'launcher/clients/1.20.1/alpha/manifest.json' (HTTP 404 Not Found): NoSuchKey"),
              std::string::npos)
        << s.logged();
}

// The three bodies differ so that the test can tell which attempt the final message comes from: it
// must be "Three", the last one.
TEST(ManifestFetch, ServerErrorThreeTimesGivesUpWithTheLastStatus) {
    Script s{status(500, "<Error><Code>One</Code></Error>"), status(500, "<Error><Code>Two</Code></Error>"),
             status(500, "<Error><Code>Three</Code></Error>")};
    auto m = s.fetch();
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "Не удалось загрузить данные сборки 'alpha' с сервера: HTTP 500 Internal Server Error: Three");
    // The pause grows with each failure, 300 ms after the first and 600 ms after the second. There
    // is none after the third, since no attempt follows it.
    EXPECT_EQ(s.pauses, (std::vector<milliseconds>{milliseconds(300), milliseconds(600)}));
    EXPECT_EQ(s.warnings(), 3u);
    EXPECT_EQ(s.urls.size(), 3u);
}

TEST(ManifestFetch, InvalidJsonEveryTimeCarriesTheReadersMessage) {
    // Each body fails in its own way: cut-off JSON, an array in place of an object, and an object
    // without minecraftVersion. The last one sets the final message, which is why that key's name
    // is looked for below.
    Script s{ok_body("{"), ok_body("[]"), ok_body(R"({"serverSlug": "alpha"})")};
    auto m = s.fetch();
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().rfind("Не удалось загрузить данные сборки 'alpha' с сервера: "
                              "Ошибка десериализации JSON манифеста: ",
                              0),
              0u)
        << m.error();
    EXPECT_NE(m.error().find("minecraftVersion"), std::string::npos) << m.error();
    // An unreadable manifest counts as a failed attempt like a network error, so the warning for
    // it carries the attempt number as well.
    EXPECT_NE(s.logged().find("Попытка 3/3: ошибка десериализации манифеста 'alpha': "), std::string::npos);
}

TEST(ManifestFetch, FailingFirstAttemptThenGoodSecond) {
    Script s{sync::ManifestReply{Outcome::Transport, 0, "connection refused"}, ok_body(kGood)};
    auto m = s.fetch();
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(s.pauses, std::vector<milliseconds>{milliseconds(300)});
    // The warning for the failed first attempt stays in the log even though the fetch as a whole
    // succeeds.
    EXPECT_EQ(s.warnings(), 1u);
    EXPECT_NE(s.logged().find("Попытка 1/3: сбой сети при запросе манифеста 'alpha': connection refused"),
              std::string::npos);
}

// One kind of failure with the two texts it leads to. They are separate because the message for
// the player and the log line word the same event differently.
struct LastErrorCase {
    std::string name;
    sync::ManifestReply reply;
    // The whole text after the give-up prefix; it is compared for equality, so nothing may follow
    // it.
    std::string last_error;
    // The text after "Попытка 2/3: " in the log. It is searched for as a part of the log, so a
    // case that must prove where the line ends has to add "\n" itself.
    std::string warning;
};
void PrintTo(const LastErrorCase& c, std::ostream* os) { *os << c.name; }

class ManifestFetchFailure : public ::testing::TestWithParam<LastErrorCase> {};

TEST_P(ManifestFetchFailure, IsRetriedAndNamed) {
    const auto& c = GetParam();
    // The same reply three times uses up the attempts, so the final message and the warnings
    // describe one kind of failure.
    Script s{c.reply, c.reply, c.reply};
    auto m = s.fetch();
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "Не удалось загрузить данные сборки 'alpha' с сервера: " + c.last_error);
    EXPECT_EQ(s.warnings(), 3u);
    // The second attempt is checked because it lies between the others: it shows that the number
    // counts up and that a warning is written before the last attempt too.
    EXPECT_NE(s.logged().find("Попытка 2/3: " + c.warning), std::string::npos) << s.logged();
}

// The expected texts also fix how foreign text is cleaned. A line break inside it becomes one
// space, so "Slow\nDown" gives "Slow Down", and the invalid byte \xff becomes U+FFFD, written here
// as \xef\xbf\xbd. An empty body leaves the colon with nothing after it. The warnings that end in
// "\n" prove that the log line stops there and that no other part of the error document follows.
INSTANTIATE_TEST_SUITE_P(
    Store, ManifestFetchFailure,
    ::testing::Values(
        LastErrorCase{"response time-out", {Outcome::HeadTimeout, 0, "timed out"},
                      "Превышено время ожидания ответа сервера (10 сек)", "таймаут запроса манифеста 'alpha'"},
        LastErrorCase{"transport", {Outcome::Transport, 0, "refused"}, "Ошибка сети: refused",
                      "сбой сети при запросе манифеста 'alpha': refused"},
        LastErrorCase{"body time-out", {Outcome::BodyTimeout, 200, "slow"},
                      "Превышен таймаут чтения данных манифеста (10 сек)", "таймаут чтения тела манифеста 'alpha'"},
        LastErrorCase{"body broke off", {Outcome::BodyError, 200, "reset"}, "Ошибка чтения данных: reset",
                      "сбой чтения тела манифеста 'alpha': reset"},
        LastErrorCase{"forbidden", {Outcome::Status, 403, ""}, "HTTP 403 Forbidden: ",
                      "манифест 'alpha' недоступен в S3 по пути 'launcher/clients/1.20.1/alpha/manifest.json' "
                      "(HTTP 403 Forbidden): "},
        // Text from the store stays on one line of the log and of the message.
        LastErrorCase{"multi-line error page", {Outcome::Status, 503, "<Error>\r\n<Code>Slow\nDown</Code>\n</Error>\n"},
                      "HTTP 503 Service Unavailable: Slow Down",
                      "манифест 'alpha' недоступен в S3 по пути 'launcher/clients/1.20.1/alpha/manifest.json' "
                      "(HTTP 503 Service Unavailable): Slow Down\n"},
        // An S3 error document echoes the access key id and the string to sign: only Code and Message remain.
        LastErrorCase{"signature error document",
                      {Outcome::Status, 403,
                       "<Error><Code>SignatureDoesNotMatch</Code><Message>The signature does not match</Message>"
                       "<AWSAccessKeyId>AKIDEXAMPLE</AWSAccessKeyId><StringToSign>AWS4-HMAC-SHA256\n20261215T000000Z"
                       "</StringToSign><SignatureProvided>abc</SignatureProvided></Error>"},
                      "HTTP 403 Forbidden: SignatureDoesNotMatch: The signature does not match",
                      "манифест 'alpha' недоступен в S3 по пути 'launcher/clients/1.20.1/alpha/manifest.json' "
                      "(HTTP 403 Forbidden): SignatureDoesNotMatch: The signature does not match\n"},
        LastErrorCase{"broken bytes in a network error", {Outcome::Transport, 0, "bad\xff\nhost"},
                      "Ошибка сети: bad\xef\xbf\xbd host", "сбой сети при запросе манифеста 'alpha': bad\xef\xbf\xbd host\n"}));

struct UrlCase {
    std::string base, version, slug, url;
};
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.base << " + " << c.version << " + " << c.slug; }

class ManifestUrl : public ::testing::TestWithParam<UrlCase> {};
// Runs a successful fetch only to read back the URL that was requested; the vector comparison also
// proves that there was exactly one request.
TEST_P(ManifestUrl, IsBuiltFromTheBaseAndTheEncodedKey) {
    const auto& c = GetParam();
    Script s{ok_body(kGood)};
    ASSERT_TRUE(s.fetch(c.base, c.version, c.slug).ok());
    EXPECT_EQ(s.urls, std::vector<std::string>{c.url});
}
// Slashes at the end of the base are dropped, so "/b///" gives "/b/launcher". Version and slug are
// percent-encoded as UTF-8: the space becomes %20, the plus sign %2B and "т" %D1%82, while the
// slashes between the parts of the key stay.
INSTANTIATE_TEST_SUITE_P(
    Store, ManifestUrl,
    ::testing::Values(UrlCase{"https://s3.example", "1.20.1", "alpha",
                              "https://s3.example/launcher/clients/1.20.1/alpha/manifest.json"},
                      UrlCase{"https://s3.example/b///", "1.20.1", "alpha",
                              "https://s3.example/b/launcher/clients/1.20.1/alpha/manifest.json"},
                      UrlCase{"http://127.0.0.1:9000/b", "1.7.10 beta", "тест+1",
                              "http://127.0.0.1:9000/b/launcher/clients/1.7.10%20beta/%D1%82%D0%B5%D1%81%D1%82%2B1/"
                              "manifest.json"}));

struct BadUrlCase {
    std::string base;
};
void PrintTo(const BadUrlCase& c, std::ostream* os) { *os << c.base; }
class ManifestBadUrl : public ::testing::TestWithParam<BadUrlCase> {};
TEST_P(ManifestBadUrl, FailsBeforeAnyRequest) {
    // With no replies prepared, a request would fail the test inside Script as well as at the
    // check of urls.
    Script s{};
    auto m = s.fetch(GetParam().base);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().rfind("Некорректный адрес манифеста сборки 'alpha': ", 0), 0u) << m.error();
    EXPECT_TRUE(s.urls.empty());
    // A bad address is logged as an ERROR, not as a numbered attempt, because it is found before
    // the first attempt.
    EXPECT_NE(s.logged().find("ERROR Некорректный URL S3 '"), std::string::npos) << s.logged();
}
// Plain http is refused for s3.example, while the URL cases above accept it for 127.0.0.1. The
// empty text, the text without a scheme and the ftp address are refused too.
INSTANTIATE_TEST_SUITE_P(Store, ManifestBadUrl,
                         ::testing::Values(BadUrlCase{""}, BadUrlCase{"not a url"}, BadUrlCase{"ftp://s3.example"},
                                           BadUrlCase{"http://s3.example/b"}));

}  // namespace
}  // namespace qm
