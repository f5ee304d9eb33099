// The demo network as scripts/run starts it, seen from the launcher's side: its back end through the launcher's
// own client (the one account, the catalogue, the news pages, the storage settings), its builds through the real
// launch pipeline, and the folder it keeps between runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "api/client.hpp"
#include "harness.hpp"
#include "runner/launch_pipeline.hpp"
#include "support/support.hpp"
#include "support/tiny_game.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using runner::LaunchEvent;
namespace fs = std::filesystem;

// One folder for every test of the suite, in the build folder: the first start makes the network, the others
// find it made.
fs::path demo_folder() { return fs::path(QM_BINARY_DIR) / "demo-network-test"; }

// A started demo network. An empty `api` means that the start did not get as far as printing its
// address; `process` is set even then, so that the caller can show its output.
struct Network {
    std::unique_ptr<test::Process> process;
    std::string api;  // "https://127.0.0.1:<port>/api"
};

// Starts the program on the folder and reads the back end's address from its output. The long
// limit leaves time for a first start, which has to make the network. Failure is not reported
// here: callers must check `api` before using it.
Network start(const fs::path& folder) {
    Network n;
    n.process = std::make_unique<test::Process>(
        test::Process::Options{{QM_DEMO_NETWORK, "--folder", folder.string()}, {}, {}, false, 15});
    if (!n.process->wait_for_output("back end: ", 10min, false)) return n;
    // The line must be whole before it is read.
    test::eventually([&] { return n.process->out().find("\n  store:") != std::string::npos; }, 10s);
    std::smatch m;
    // The match keeps iterators into the searched string, so the output is copied into a named one
    // that lives until m[1] has been read.
    const std::string out = n.process->out();
    if (std::regex_search(out, m, std::regex("back end: (https://127\\.0\\.0\\.1:[0-9]+/api)"))) n.api = m[1];
    return n;
}

// The tests of this suite share one running network, while GoogleTest builds a new fixture object,
// and with it a new game folder, for each test. What one test installs therefore cannot satisfy
// the checks of another.
class DemoNetwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() { network_ = std::make_unique<Network>(start(demo_folder())); }
    // Lets go of the network before the DemoNetworkFolder tests, which start their own on the same
    // folder.
    static void TearDownTestSuite() { network_.reset(); }
    void SetUp() override {
        // A fatal failure in SetUp skips the test's body, so the tests can use `api` without
        // checking it again.
        ASSERT_FALSE(network_->api.empty()) << network_->process->out() << network_->process->err();
    }

    // ASSERT macros return without a value and so cannot be used in a function that returns one;
    // hence the EXPECT.
    static api::ApiClient client() {
        auto c = api::ApiClient::create(network_->api);
        EXPECT_TRUE(c);
        return *c;
    }

    // The player's identity is made of fixed values, so the launch tests need no sign-in first.
    // The slug also serves as the server's name, and `choices` maps a mod's slug to on or off.
    runner::LaunchParams params(const std::string& slug, std::map<std::string, bool> choices = {}) const {
        runner::LaunchParams p;
        p.api_base_url = network_->api;
        p.game_directory = game_.path();
        p.server_slug = slug;
        p.server_name = slug;
        p.minecraft_version = "1.20.1";
        p.player_name = "Странник";
        p.player_uuid = "5d1c0a7e3b9f4c2a8e6d4b2a1c0f9e8d";
        p.access_token = "demo-access-token";
        p.optional_mods = std::move(choices);
        p.memory_mb = 1024;
        return p;
    }

    static inline std::unique_ptr<Network> network_;
    test::TempDir game_;
};

TEST_F(DemoNetwork, TheBackEndSignsInTheDemoAccountOnlyAndRefreshesItsSession) {
    auto c = client();
    auto in = c.login("demo", "quillmarsh-demo", "client");
    ASSERT_TRUE(in) << in.error().text();
    EXPECT_EQ(in->profile.name, "Странник");
    ASSERT_TRUE(in->profile.head_url);
    // Cutting four characters takes "/api" off the address and leaves the host and port, under
    // which the pictures lie. rfind with position 0 can match only at the start, so a result of 0
    // means "begins with".
    EXPECT_EQ(in->profile.head_url->rfind(network_->api.substr(0, network_->api.size() - 4) + "/pictures/", 0), 0u);

    // A wrong password and an unknown name are tried separately and must give the very same error,
    // so the answer does not tell which of the two was wrong.
    for (auto [user, password] : {std::pair{"demo", "wrong"}, std::pair{"other", "quillmarsh-demo"}}) {
        auto refused = c.login(user, password, "client");
        ASSERT_FALSE(refused) << user;
        EXPECT_EQ(refused.error(), api::ApiError::rejected("Неверный логин или пароль")) << user;
    }
    EXPECT_TRUE(c.refresh(in->refresh_token, "client"));
    EXPECT_FALSE(c.refresh("someone-else's", "client"));
    // This is the token from the sign-in, not one from the refresh's answer: it must still be
    // accepted after a refresh.
    EXPECT_TRUE(c.logout(in->refresh_token));
}

TEST_F(DemoNetwork, TheCatalogueNewsAndPicturesAreServed) {
    auto c = client();
    auto servers = c.get_servers();
    ASSERT_TRUE(servers) << servers.error().text();
    std::vector<std::string> slugs, statuses;
    for (const auto& s : *servers) {
        slugs.push_back(s.slug);
        statuses.push_back(s.status);
        ASSERT_TRUE(s.hero_image_url) << s.slug;
        auto detail = c.get_server_detail(s.slug);
        ASSERT_TRUE(detail) << s.slug << ": " << detail.error().text();
        auto picture = c.fetch_bytes(*s.hero_image_url);
        ASSERT_TRUE(picture) << *s.hero_image_url;
        // A PNG file begins with one non-text byte and then the letters PNG, so the comparison
        // starts at index 1.
        EXPECT_EQ(picture->substr(1, 3), "PNG");
    }
    EXPECT_EQ(slugs, (std::vector<std::string>{"magic-north", "taiga-survival", "sky-isles"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"ACTIVE", "ACTIVE", "COMING_SOON"}));
    auto magic = c.get_server_detail("magic-north");
    ASSERT_TRUE(magic);
    EXPECT_EQ(std::count_if(magic->mods.begin(), magic->mods.end(), [](const auto& m) { return m.optional; }), 2);

    // The dashboard's three, and the news list's pages of six: a second page with the rest.
    auto dashboard = c.get_news(3, 0);
    auto first = c.get_news(6, 0);
    // The second argument is an offset in articles, not a page number.
    auto second = c.get_news(6, 6);
    ASSERT_TRUE(dashboard && first && second);
    EXPECT_EQ(dashboard->items.size(), 3u);
    EXPECT_EQ(first->items.size(), 6u);
    // Holds while the second page can take all the rest, that is up to 12 articles: 8 in total
    // leave 2 here, but 13 would leave 7 for a page of 6.
    EXPECT_EQ(second->items.size(), first->total - 6);
    EXPECT_GE(first->total, 7u);
    auto article = c.get_news_article(second->items.front().slug);
    ASSERT_TRUE(article);
    EXPECT_TRUE(article->body && !article->body->empty());
    EXPECT_TRUE(c.get_monitoring());
}

TEST_F(DemoNetwork, TheFirstServerMirrorsTheChosenModsAndEndsInACrash) {
    auto stream = runner::start_launch_pipeline(params("magic-north", {{"aurora-shaders", false}, {"frost-minimap", true}}),
                                                runner::make_cancel_flag());
    auto events = test::collect(stream, 600s);
    // A crash of the game is not a failed launch: the pipeline must report no Failed event, and
    // the crash arrives as an Exited event with a non-zero code.
    ASSERT_TRUE(test::events_of<LaunchEvent::Failed>(events).empty()) << ::testing::PrintToString(events);
    auto exits = test::events_of<LaunchEvent::Exited>(events);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_NE(exits[0].info.exit_code, 0);
    const auto& lines = exits[0].info.lines;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("IllegalStateException") != std::string::npos;
    })) << ::testing::PrintToString(lines);

    const fs::path mods = game_.path() / "clients" / "magic-north" / "mods";
    // Two of these files belong to mods that `choices` does not mention and must be there
    // regardless; the other two follow the choices, one in each direction.
    for (auto [file, present] : {std::pair{"north-core.jar", true}, std::pair{"rune-library.jar", true},
                                 std::pair{"frost-minimap.jar", true}, std::pair{"aurora-shaders.jar", false}})
        EXPECT_EQ(fs::exists(mods / file), present) << file;
    // Counts folders as well as files, at every depth.
    EXPECT_GE(std::distance(fs::recursive_directory_iterator(game_.path() / "clients" / "magic-north"),
                            fs::recursive_directory_iterator()),
              200);
}

// The catalogue lists this server as COMING_SOON, yet its build can be launched: the pipeline does
// not refuse it for its status.
TEST_F(DemoNetwork, TheComingSoonServerStartsAndEndsCleanly) {
    auto stream = runner::start_launch_pipeline(params("sky-isles"), runner::make_cancel_flag());
    auto events = test::collect(stream, 600s);
    auto exits = test::events_of<LaunchEvent::Exited>(events);
    ASSERT_EQ(exits.size(), 1u) << ::testing::PrintToString(events);
    EXPECT_TRUE(exits[0].info.success);
}

TEST(DemoNetworkFolder, ALaterStartServesTheKeptNetworkAndKeepsThePlayersSettings) {
    const fs::path folder = demo_folder();
    const fs::path settings = folder / "appdata" / ".quillmarsh" / "config.toml";
    fs::remove(settings);  // as before the first start of all
    {
        // The inner scope ends this network before the settings are edited and the second one
        // starts on the same folder.
        auto first = start(folder);
        ASSERT_FALSE(first.api.empty()) << first.process->err();
    }
    ASSERT_TRUE(fs::exists(settings));
    // Also a precondition of the edit below: without this exact text the replacement would change
    // nothing, and the last check of the settings would not test what was kept.
    EXPECT_NE(test::read_file(settings).find("debug_mode = true"), std::string::npos);
    test::write_file(settings, std::regex_replace(test::read_file(settings), std::regex("debug_mode = true"),
                                                  "debug_mode = false"));

    auto later = start(folder);
    ASSERT_FALSE(later.api.empty()) << later.process->err();
    // The text has to match the program's own message; if that is reworded, this check must
    // follow, as a search for the old words would find nothing and pass.
    EXPECT_EQ(later.process->out().find("Making the demo network"), std::string::npos) << later.process->out();
    EXPECT_NE(test::read_file(settings).find("debug_mode = false"), std::string::npos);
    auto c = api::ApiClient::create(later.api);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->get_servers());
}

TEST(DemoNetworkFolder, ItsPeersEndWithIt) {
    auto n = start(demo_folder());
    ASSERT_FALSE(n.api.empty()) << n.process->err();
    const int pid = n.process->pid();
    // The children are listed while their parent is alive; once it has ended they would have
    // another parent and could not be found this way.
    const auto children = test::run({"pgrep", "-P", std::to_string(pid)}).out;
    // With an empty list the loop below would check nothing and the test would pass.
    ASSERT_FALSE(children.empty());
    n.process->kill(15);
    ASSERT_TRUE(n.process->wait(30s));
    std::istringstream ids(children);
    for (long child; ids >> child;) EXPECT_TRUE(test::eventually([&] { return test::process_gone(child); }, 10s)) << child;
}

// Ended on its own (not by Ctrl+C to the whole group), the network asks the launcher it started to close, and
// ends when it has: nothing of the demo is left running.
TEST(DemoNetworkFolder, ATerminationSignalClosesTheLauncherItStarted) {
    test::TempDir marks;
    const fs::path closed = marks.path() / "closed";
    // A shell stands in for the launcher: on TERM it writes the mark and exits with 0. A shell
    // runs its trap only once the current foreground command is done, so the short sleep keeps its
    // answer within about a tenth of a second. The word "started" is printed after the trap is
    // set, so the signal sent below cannot come too early for it.
    const std::string launcher = "trap 'echo closed > \"" + closed.string() +
                                 "\"; exit 0' TERM; echo started; while :; do sleep 0.1; done";
    test::Process n(test::Process::Options{
        {QM_DEMO_NETWORK, "--folder", demo_folder().string(), "--launch", "/bin/sh", "-c", launcher}, {}, {}, false, 15});
    ASSERT_TRUE(n.wait_for_output("started", 10min, false)) << n.err();
    const std::string children = test::run({"pgrep", "-P", std::to_string(n.pid())}).out;
    n.kill(15);
    const auto code = n.wait(30s);
    // EXPECT instead of ASSERT from here on, so that a failure still reaches the clean-up at the
    // end.
    EXPECT_TRUE(code) << "the network waits for a launcher that was never asked to close";
    if (code) {
        EXPECT_EQ(*code, 0);
    }
    EXPECT_EQ(test::read_file(closed), "closed\n");
    std::istringstream ids(children);  // whatever the outcome, nothing this test started stays
    for (long child; ids >> child;)
        if (!test::process_gone(child)) (void)test::run({"kill", "-9", std::to_string(child)});
}

}  // namespace
}  // namespace qm
