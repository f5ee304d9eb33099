// The authlib-injector agent against the real store (s3rver behind the strict signature check) and, for tags
// the store never gives and for requests that must not be sent, against the scripted double.
#include "sync/authlib_injector.hpp"

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "provision_util.hpp"
#include "common/md5.hpp"
#include "support/fault_server.hpp"
#include "support/s3_test_util.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Checks how ensure_authlib_injector chooses between the jar already in libraries and the one in
// the store, and how require_authlib_injector turns that result into going on or stopping.
// AgentCases tabulates the local copy, the store's state and the outcome against the real store;
// the scripted server covers ETag forms and blank locations, where the number of requests is part
// of the result. One rule runs through the tests: a non-empty local jar is good enough when the
// fetch fails, an empty file is not. agent_jar supplies the bytes for both the store and the
// expected files.
const std::string& agent_jar(const std::string& tag) {
    static std::map<std::string, std::string> jars;
    // A tag's jar is built on first use and kept, so the bytes seeded into the store and those
    // compared later are the same. References into a std::map stay valid as further tags are
    // added.
    auto& jar = jars[tag];
    if (jar.empty()) jar = test::make_agent_jar(tag);
    return jar;
}

std::vector<test::S3Peer::Object> agent_seed() {
    return {{std::string(sync::kDefaultAuthlibInjectorKey), agent_jar("default")},
            {"custom/agent.jar", agent_jar("custom")},
            {"custom/agent.jar.bak", agent_jar("bak")}};
}

using AgentStore = test::StoreSuite<agent_seed>;

// Current means the very bytes the store holds for the case's content_tag; Other is the "bak" jar,
// a non-empty file that differs from them.
enum class Local { None, Empty, Current, Other };
enum class Expect { Kept, Downloaded, Fails };

struct AgentCase {
    std::string name;
    std::optional<std::string> location;  // the storage settings' override
    Local local;
    bool store_up;
    Expect expect;
    std::string content_tag;  // Current and Downloaded: the agent jar that ends up there
    std::string failure;      // Fails: the error text, or its beginning when it ends with ": "
};
void PrintTo(const AgentCase& c, std::ostream* os) { *os << c.name; }

class AgentCases : public AgentStore, public ::testing::WithParamInterface<AgentCase> {};
TEST_P(AgentCases, KeepsACurrentOrFallbackCopyAndFetchesOtherwise) {
    const auto& c = GetParam();
    const auto build = dir_ / "clients" / "srv";
    const auto target = build / "libraries" / "authlib-injector.jar";
    std::string before;
    if (c.local != Local::None) {
        before = c.local == Local::Empty ? "" : agent_jar(c.local == Local::Current ? c.content_tag : "bak");
        test::write_file(target, before);
        // With an old modification time set before the call, a rewrite with identical bytes would
        // still be noticed: Kept requires the age to survive, Downloaded requires it to be gone.
        test::age_file(target);
    }
    auto client = test::test_client();
    auto url = c.store_up ? peer_->base_url() : test::dead_store_url();
    auto result = sync::ensure_authlib_injector(client, url, build, c.location, auth(), test::peer_limits());
    switch (c.expect) {
        // Covers two situations: the copy matches the store's object, or the store cannot deliver
        // and a non-empty copy serves as fallback. The comparison is with the bytes written before
        // the call, so a kept Other copy needs no content_tag.
        case Expect::Kept:
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, target);
            EXPECT_TRUE(test::is_aged(target));
            EXPECT_EQ(test::read_file(target), before);
            break;
        case Expect::Downloaded:
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, target);
            EXPECT_FALSE(test::is_aged(target));
            EXPECT_EQ(test::read_file(target), agent_jar(c.content_tag));
            break;
        case Expect::Fails:
            ASSERT_FALSE(result);
            if (text::ends_with(c.failure, ": ")) {
                EXPECT_EQ(result.error().rfind(c.failure, 0), 0u) << result.error();
            } else {
                EXPECT_EQ(result.error(), c.failure);
            }
            // A failed fetch must leave the target as it found it: no file where none was, and an
            // empty one still empty.
            EXPECT_EQ(fs::exists(target), c.local != Local::None);
            if (c.local != Local::None) {
                EXPECT_EQ(test::read_file(target), before);
            }
            break;
    }
}

const std::string kDownFailure = "Не удалось скачать файл 'launcher/authlib/authlib-injector.jar' с сервера после 3 попыток: ";

// An empty copy appears with the store up and with it down: it is replaced in the first case and
// the call fails in the second, since an empty file counts as no copy.
INSTANTIATE_TEST_SUITE_P(
    Store, AgentCases,
    ::testing::Values(
        AgentCase{"current_copy_kept", std::nullopt, Local::Current, true, Expect::Kept, "default", ""},
        AgentCase{"stale_copy_replaced", std::nullopt, Local::Other, true, Expect::Downloaded, "default", ""},
        AgentCase{"cold_download", std::nullopt, Local::None, true, Expect::Downloaded, "default", ""},
        AgentCase{"empty_copy_replaced", std::nullopt, Local::Empty, true, Expect::Downloaded, "default", ""},
        AgentCase{"store_down_copy_kept", std::nullopt, Local::Other, false, Expect::Kept, "", ""},
        AgentCase{"store_down_no_copy", std::nullopt, Local::None, false, Expect::Fails, "", kDownFailure},
        AgentCase{"store_down_empty_copy", std::nullopt, Local::Empty, false, Expect::Fails, "", kDownFailure},
        AgentCase{"object_missing_copy_kept", "missing/agent.jar", Local::Other, true, Expect::Kept, "", ""},
        AgentCase{"object_missing_no_copy", "missing/agent.jar", Local::None, true, Expect::Fails, "",
                  "Файл 'missing/agent.jar' не найден на сервере (HTTP 404)"},
        // The .bak object shares the prefix but is not the agent: a copy of it is replaced.
        AgentCase{"override_exact_key_only", "custom/agent.jar", Local::Other, true, Expect::Downloaded, "custom", ""},
        AgentCase{"override_current_copy_kept", "custom/agent.jar", Local::Current, true, Expect::Kept, "custom", ""}));

TEST_F(AgentStore, TheFetchedJarLoadsAsAJavaAgent) {
    auto client = test::test_client();
    auto result = sync::ensure_authlib_injector(client, peer_->base_url(), dir_ / "b", std::nullopt, auth());
    ASSERT_TRUE(result) << result.error();
    // The JVM loads agents before it acts on -version and exits with an error when one cannot be
    // started, so the exit code and the agent's own line together show that the jar arrived whole.
    auto ran = test::run({test::jdk_tool("java").string(), "-javaagent:" + result->string(), "-version"});
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_NE(ran.out.find("qm-agent-loaded default"), std::string::npos) << ran.out << ran.err;
}

// ---- the scripted double -------------------------------------------------------------------------------------

std::string one_object_listing(const std::string& key, const std::string& etag, std::size_t size) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>qm-test</Name><Contents><Key>" + key +
           "</Key><Size>" + std::to_string(size) + "</Size><ETag>&quot;" + etag +
           "&quot;</ETag></Contents><IsTruncated>false</IsTruncated></ListBucketResult>";
}

struct TagCase {
    std::string name;
    bool multipart;  // else the file's MD5 in upper case
    bool downloads;
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class AgentTag : public ::testing::TestWithParam<TagCase> {};
TEST_P(AgentTag, OnlyAPlainMd5InAnyCaseKeepsTheCopy) {
    test::TempDir dir;
    const auto target = dir / "b" / "libraries" / "authlib-injector.jar";
    // Nine bytes, like the store's "new agent" and the listed size of 9, so the length cannot tell
    // the two apart and the tag alone decides.
    test::write_file(target, "old agent");
    auto md5 = *calculate_file_md5(target);
    const std::string key(sync::kDefaultAuthlibInjectorKey);
    // A tag with a part count such as "-2" comes from a multipart upload and is no MD5 of the
    // whole file, so the jar is fetched even though the digits before the dash equal the copy's
    // MD5. The same digits in upper case, without a count, must match.
    const std::string etag = GetParam().multipart ? md5 + "-2" : text::to_upper_ascii(md5);
    test::FaultServer store([&](const test::RecordedRequest& r, std::size_t) {
        if (r.target.find("list-type=2") != std::string::npos) return test::FaultReply{200, {}, one_object_listing(key, etag, 9)};
        return test::FaultReply{200, {{"Content-Type", "application/octet-stream"}}, "new agent"};
    });
    auto client = test::test_client();
    auto result = sync::ensure_authlib_injector(client, store.url() + "/qm-test", dir / "b", std::nullopt,
                                                test::test_auth(), test::short_limits());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(store.requests().size(), GetParam().downloads ? 2u : 1u);
    EXPECT_EQ(test::read_file(target), GetParam().downloads ? "new agent" : "old agent");
}
INSTANTIATE_TEST_SUITE_P(Double, AgentTag,
                         ::testing::Values(TagCase{"multipart_tag_downloads_every_time", true, true},
                                           TagCase{"upper_case_md5_matches", false, false}));

struct BlankCase {
    std::string name;
    std::string location;
    bool local_copy;
};
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class AgentBlankLocation : public ::testing::TestWithParam<BlankCase> {};
TEST_P(AgentBlankLocation, IsAMissingAgentAndSendsNothing) {
    test::TempDir dir;
    const auto target = dir / "b" / "libraries" / "authlib-injector.jar";
    if (GetParam().local_copy) test::write_file(target, "agent");
    // Answers each request with success, so a blank key sent to the bucket's own address would
    // save "whole bucket" as the jar instead of failing.
    test::FaultServer store([](const test::RecordedRequest&, std::size_t) { return test::FaultReply{200, {}, "whole bucket"}; });
    auto client = test::test_client();
    auto result = sync::ensure_authlib_injector(client, store.url() + "/qm-test", dir / "b", GetParam().location,
                                                test::test_auth(), test::short_limits());
    EXPECT_TRUE(store.requests().empty());
    // A blank setting ends like a failed fetch: the copy on disk is used if there is one, and
    // otherwise the error names the setting.
    if (GetParam().local_copy) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(test::read_file(target), "agent");
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "В настройках хранилища указан пустой путь к authlib-injector");
        EXPECT_FALSE(fs::exists(target));
    }
}
INSTANTIATE_TEST_SUITE_P(Double, AgentBlankLocation,
                         ::testing::Values(BlankCase{"empty_no_copy", "", false}, BlankCase{"blank_no_copy", " \t ", false},
                                           BlankCase{"empty_with_copy", "", true}, BlankCase{"blank_with_copy", "  ", true}));

// ---- what the launch makes of it -------------------------------------------------------------------------------

TEST(RequireAuthlibInjector, GoesOnWithAJarAndStopsWithoutOne) {
    test::TempDir dir;
    const auto target = sync::authlib_injector_target(dir.path());
    Result<fs::path, std::string> fetched = target;
    // The folder is still empty here, so this shows that a successful result is passed on as it
    // stands, without asking for the file on disk.
    EXPECT_EQ(sync::require_authlib_injector(fetched, dir.path()), fetched);

    // The same failure goes in three times while the file changes: absent, then empty, then with
    // content. The outcome hangs on that file alone, and going on with the older jar leaves a line
    // in the log.
    Result<fs::path, std::string> failed = err(std::string("Файл 'x' не найден на сервере (HTTP 404)"));
    auto stopped = sync::require_authlib_injector(failed, dir.path());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "Не удалось подготовить authlib-injector: Файл 'x' не найден на сервере (HTTP 404). "
                               "Без него вход на сервер невозможен, запуск остановлен.");

    test::write_file(target, "");
    EXPECT_FALSE(sync::require_authlib_injector(failed, dir.path()));  // an empty file is no agent

    test::write_file(target, "older agent");
    test::LogCapture logs;
    auto kept = sync::require_authlib_injector(failed, dir.path());
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, target);
    EXPECT_NE(logs.text().find("используется имеющийся файл"), std::string::npos) << logs.text();
}

}  // namespace
}  // namespace qm
