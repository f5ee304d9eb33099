// Whole launches against the real peers: the local HTTPS back end for the storage settings, the object-store
// peer holding a generated build with a jlink runtime, and the tiny game started from what was mirrored.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.hpp"
#include "provision_util.hpp"
#include "runner/launch_pipeline.hpp"
#include "support/store_build.hpp"
#include "support/s3_peer.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using runner::LaunchEvent;
namespace fs = std::filesystem;

// The two peers are shared by the tests of a suite, while each test has a game folder of its own
// and so starts without any mirrored files.
class EndToEnd : public ::testing::Test {
protected:
    // gtest runs this once per suite. The derived failure suite inherits it and therefore gets a
    // fresh pair of peers in the same static members.
    static void SetUpTestSuite() {
        test::S3Peer::Options options;
        options.objects = test::generated_store();
        store_ = std::make_unique<test::S3Peer>(options);
        backend_ = std::make_unique<test::HttpsServer>();
    }
    static void TearDownTestSuite() {
        store_.reset();
        backend_.reset();
    }
    // Routes are set again before each test, so one that installs a refusal or a wrong secret does
    // not affect the next. The assertion ends the test here if the store peer did not start.
    void SetUp() override {
        ASSERT_EQ(store_->failure(), "");
        const auto& o = store_->options();
        backend_->set_routes(
            {test::storage_route(test::storage_data(store_->base_url(), o.region, o.access_key, o.secret_key))});
    }

    // A complete set of launch parameters; tests vary only the build's slug and version, which
    // select the stored build.
    runner::LaunchParams params(const std::string& slug = test::kBuildSlug,
                                const std::string& version = test::kBuildVersion) const {
        runner::LaunchParams p;
        p.api_base_url = backend_->base_url();
        p.game_directory = game_.path();
        p.server_slug = slug;
        p.server_name = "Tiny Server";
        p.minecraft_version = version;
        p.player_name = "Steve";
        p.player_uuid = "0123456789abcdef0123456789abcdef";
        p.memory_mb = 1024;
        return p;
    }

    // Runs one launch to its end with a new cancel flag that is never set, and returns its events
    // in order, waiting at most 300 seconds.
    std::vector<LaunchEvent> launch(const runner::LaunchParams& p) {
        auto stream = runner::start_launch_pipeline(p, runner::make_cancel_flag());
        return test::collect(stream, 300s);
    }

    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    // rfind with position 0 can match only at the start, which makes it a prefix test that does
    // not scan the rest of the string.
    static bool any_starts(const std::vector<std::string>& v, const std::string& prefix) {
        return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }

    static inline std::unique_ptr<test::S3Peer> store_;
    static inline std::unique_ptr<test::HttpsServer> backend_;
    test::TempDir game_;
};

TEST_F(EndToEnd, AColdLaunchMirrorsEverythingAndAWarmOneDownloadsNothing) {
    auto cold = launch(params());
    // Checked first and fatally: after a failed launch the remaining checks would only add noise,
    // while the printed events show the cause.
    ASSERT_TRUE(test::events_of<LaunchEvent::Failed>(cold).empty()) << ::testing::PrintToString(cold);
    EXPECT_EQ(test::status_fractions(cold), test::kAllFractions);
    EXPECT_LT(test::index_of<LaunchEvent::Started>(cold), test::index_of<LaunchEvent::Exited>(cold));

    // The build is stored under its slug and the runtime under its Java version, next to each
    // other in the game folder.
    const fs::path build = game_.path() / "clients" / test::kBuildSlug;
    const fs::path java_bin = game_.path() / "java" / "17" / "bin";
    auto progress = test::progress_messages(cold);
    EXPECT_TRUE(has(progress, "minecraft.jar")) << ::testing::PrintToString(progress);
    EXPECT_TRUE(has(progress, "Java 17 (загрузка): bin/java"));
    EXPECT_TRUE(has(progress, "Java 17: проверка запуска..."));
    EXPECT_TRUE(any_starts(progress, "objects/"));
    EXPECT_EQ(test::read_file(build / "config" / "game.cfg"), "render=fast\n");
    EXPECT_EQ(test::read_file(build / "mods" / "req.jar"), "required mod bytes");
    EXPECT_TRUE(fs::exists(build / "libraries" / "authlib-injector.jar"));
    EXPECT_TRUE(fs::exists(game_.path() / "assets" / test::kBuildVersion / "indexes" / "1.20.1.json"));

    auto started = test::events_of<LaunchEvent::Started>(cold);
    // Fatal, because the first element is used right below.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].server_slug, test::kBuildSlug);
    auto lines = test::output_lines(cold);
    // These lines come from the running game, so they prove that the agent and the arguments
    // arrived there, not merely that a command line was built.
    EXPECT_TRUE(has(lines, "qm-agent-loaded e2e")) << "the agent jar was loaded";
    EXPECT_TRUE(has(lines, "ARG --username=Steve"));
    EXPECT_TRUE(has(lines, "§aЗелёный §lжирный§r текст"));
    EXPECT_TRUE(has(lines, "cp:\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"));
    // The runtime's folder must be the first entry of PATH, hence the colon after it, so that a
    // "java" looked up by the game is the provisioned one.
    EXPECT_TRUE(any_starts(lines, "PATH=" + java_bin.string() + ":")) << "the game runs on the provisioned runtime";
    auto exited = test::events_of<LaunchEvent::Exited>(cold);
    ASSERT_EQ(exited.size(), 1u);
    // A game that ends with a non-zero code is still a completed launch: it gives an Exited event
    // with success false, and no Failed event.
    EXPECT_EQ(exited[0].info.exit_code, 3);
    EXPECT_FALSE(exited[0].info.success);
    EXPECT_TRUE(has(exited[0].info.lines, "[ERROR] warning from the game"));
    // The game prints its own process id, so a match shows that the Started event names the game
    // itself and not a process in between.
    EXPECT_TRUE(has(exited[0].info.lines, "READY " + std::to_string(started[0].pid)));

    // The second launch finds everything in place.
    for (auto* file : {"minecraft.jar", "mods/req.jar", "libraries/authlib-injector.jar"}) test::age_file(build / file);
    // Ageing happens after the cold launch has ended, so any later write to these files takes the
    // mark away and shows up below.
    test::age_file(java_bin / "java");
    auto warm = launch(params());
    ASSERT_TRUE(test::events_of<LaunchEvent::Failed>(warm).empty()) << ::testing::PrintToString(warm);
    EXPECT_EQ(test::events_of<LaunchEvent::Started>(warm).size(), 1u);
    auto warm_progress = test::progress_messages(warm);
    // Messages about the runtime are the only ones allowed in a warm launch; the next check then
    // rules out its download, which starts with "Java 17" too.
    for (const auto& m : warm_progress) EXPECT_EQ(m.rfind("Java 17", 0), 0u) << "a download was reported: " << m;
    EXPECT_FALSE(any_starts(warm_progress, "Java 17 (загрузка)"));
    for (auto* file : {"minecraft.jar", "mods/req.jar", "libraries/authlib-injector.jar"})
        EXPECT_TRUE(test::is_aged(build / file)) << file << " was written again";
    EXPECT_TRUE(test::is_aged(java_bin / "java"));
    // at() throws on an empty list, so a missing event fails the test instead of reading past the
    // end.
    EXPECT_EQ(test::events_of<LaunchEvent::Exited>(warm).at(0).info.exit_code, 3);
}

// One way for a launch to fail at the store. The fractions list the stages reached up to the
// failure, and the name becomes part of the gtest case name.
struct StoreFailure {
    const char* name;
    std::string slug, version;
    // None keeps the valid settings from SetUp, so the failure comes from the requested build
    // itself.
    enum class Switch { None, WrongSecret, StoreDown } store_switch;
    std::string failure_prefix;
    std::vector<float> fractions;
};
void PrintTo(const StoreFailure& c, std::ostream* os) { *os << c.name; }
class EndToEndFailure : public EndToEnd, public ::testing::WithParamInterface<StoreFailure> {};

TEST_P(EndToEndFailure, EndsWithTheStageText) {
    const auto& c = GetParam();
    const auto& o = store_->options();
    // The store keeps running unchanged; only the settings handed out by the back end differ, and
    // they carry a secret the store does not expect.
    if (c.store_switch == StoreFailure::Switch::WrongSecret) {
        backend_->set_routes(
            {test::storage_route(test::storage_data(store_->base_url(), o.region, o.access_key, "not-the-secret"))});
    } else if (c.store_switch == StoreFailure::Switch::StoreDown) {
        // The settings are correct except for the address, where no store answers.
        backend_->set_routes(
            {test::storage_route(test::storage_data(test::dead_store_url(), o.region, o.access_key, o.secret_key))});
    }
    auto events = launch(params(c.slug, c.version));
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(events);
    // Only the start is compared, since in some cases a detail of the underlying error follows the
    // fixed text.
    EXPECT_EQ(failed[0].text.rfind(c.failure_prefix, 0), 0u) << failed[0].text;
    EXPECT_EQ(test::status_fractions(events), c.fractions);
    // Whatever the stage, the game must not have been started.
    EXPECT_TRUE(test::events_of<LaunchEvent::Started>(events).empty());
}

// The later the cause, the longer the list. Wrong settings and an unknown build stop at 0.15, when
// the build's data is requested; a missing runtime stops at 0.20, and a missing client jar shows
// only at 0.60, after the runtime has been dealt with.
INSTANTIATE_TEST_SUITE_P(
    Store, EndToEndFailure,
    ::testing::Values(
        StoreFailure{"wrong_secret", test::kBuildSlug, test::kBuildVersion, StoreFailure::Switch::WrongSecret,
                     "Не удалось загрузить данные сборки 'tiny' с сервера: ", {0.05f, 0.15f}},
        StoreFailure{"store_down", test::kBuildSlug, test::kBuildVersion, StoreFailure::Switch::StoreDown,
                     "Не удалось загрузить данные сборки 'tiny' с сервера: ", {0.05f, 0.15f}},
        StoreFailure{"unknown_build", "ghost", test::kBuildVersion, StoreFailure::Switch::None,
                     "Файлы сборки 'ghost' не найдены на сервере (HTTP 404)", {0.05f, 0.15f}},
        StoreFailure{"java_missing", test::kJava21Slug, test::kBuildVersion, StoreFailure::Switch::None,
                     "Среда Java 21 для linux не найдена на сервере. Обратитесь к администрации.",
                     {0.05f, 0.15f, 0.20f}},
        StoreFailure{"client_jar_missing", test::kNoJarSlug, test::kNoJarVersion, StoreFailure::Switch::None,
                     "Основной файл игры minecraft.jar не найден для сборки 'Tiny Server' (версия 1.19.4). "
                     "Пожалуйста, обратитесь к администрации сервера.",
                     {0.05f, 0.15f, 0.20f, 0.35f, 0.60f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, TheBackEndsRefusalEndsTheLaunchBeforeTheStore) {
    // The answer has an error status and a body that is not JSON; the user gets the general
    // connection text and none of the HTML.
    backend_->set_routes({test::Route::answer("GET", "/catalog/storage-config", 503, "<html>down</html>")});
    auto events = launch(params());
    auto failed = test::events_of<LaunchEvent::Failed>(events);
    ASSERT_EQ(failed.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_EQ(failed[0].text, "Ошибка получения настроек загрузки файлов: Ошибка соединения с сервером");
    // The absent runtime folder shows that the launch ended before anything was provisioned.
    EXPECT_FALSE(fs::exists(game_.path() / "java"));
}

}  // namespace
}  // namespace qm
