// The account effects against the local HTTPS back end: the raw bodies of sign-in, refresh and sign-out with
// their keys in order, no bearer token on any of them, the head picture fetched conditionally and decoded in
// the job, and the answers that carry back what they answer (the launch attempt, the player, a restore's mark)
// also when the client cannot be built or the job throws.
#include <gtest/gtest.h>

#include <fstream>

#include "app/backend_jobs.hpp"
#include "app/runtime/effect_runner.hpp"
#include "app/offscreen_app.hpp"
#include "support/fake_ports.hpp"
#include "support/https_server.hpp"

namespace qm {
namespace {

namespace fx = app::fx;
namespace msg = app::msg;
using test::HttpsServer;
using test::Route;
using test::envelope;
using test::run_job;


// The profile holds only the id and the name. The two string literals are joined by the compiler
// into one payload, which envelope() then wraps as the answer's data.
const std::string kAuth = R"({"accessToken":"at","refreshToken":"rt2","clientToken":"ct2","accessTokenExpiresAt":"t1",)"
                          R"("refreshTokenExpiresAt":"t2","profile":{"id":"u1","name":"Steve"}})";
// What kAuth must parse to, field by field; the three profile fields the payload does not mention
// stay empty. A change to one constant needs the same change in the other.
const api::AuthResponse kAuthResponse{"at", "rt2", "ct2", "t1", "t2", {"u1", "Steve", {}, {}, {}}};

// gtest builds a new fixture for each test, so the server's log starts empty and holds only the
// requests of the test that reads it.
class AccountRequests : public ::testing::Test {
protected:
    // Runs before the first fixture of a suite is constructed, so the application is there before
    // the server and the runner. The derived SignOutRequest suite calls it once more.
    static void SetUpTestSuite() { test::ensure_offscreen_app(); }
    HttpsServer server;
    app::EffectRunner runner;
    std::string api() const { return server.url("/api"); }
    // An ASSERT cannot be used in a function that returns a value. A wrong count is therefore only
    // recorded, and an empty log gives a blank request, so that the caller's checks fail instead
    // of reading past the end.
    test::LoggedRequest only_request() {
        auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? test::LoggedRequest{} : requests[0];
    }
};

TEST_F(AccountRequests, TheSignInSendsItsThreeKeysInOrderAndNoToken) {
    server.set_routes({Route::answer("POST", "/api/launcher/auth/login", 200, envelope(kAuth))});
    // The name is not ASCII and the password has inner quotes and a trailing blank. The body must
    // carry the name as plain UTF-8, escape the quotes and keep the blank: a password is never
    // trimmed.
    auto answer = run_job(runner.run(app::Task::effect(fx::SignIn{api(), "Стив", "p \"q\" ", "client-1"})));
    EXPECT_EQ(answer, app::Message(msg::AuthFinished{kAuthResponse, msg::AuthOrigin::SignIn}));
    auto request = only_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/launcher/auth/login");
    // Compared as text and not as parsed JSON, because parsing would lose the order of the keys.
    EXPECT_EQ(request.body, R"({"username":"Стив","password":"p \"q\" ","clientToken":"client-1"})");
    EXPECT_FALSE(request.header("Authorization"));
}

// With the local work served, the sign-in's and the restore's answers carry what the avatar cache holds for the
// player they signed in: the job reads it beside the call, so that the GUI thread reads no file. A rejected
// sign-in reads nothing.
TEST_F(AccountRequests, TheAnswersOfASignInAndARestoreCarryTheCachedHeadPicture) {
    app::fake::Ports fakes;
    // The fake keeps the presence of a picture and its tag apart, both under the player's name.
    // "Steve" has to match the profile name in kAuth for the lookup to find them.
    fakes.pictures.cached_avatars.insert("Steve");
    fakes.pictures.avatar_metas["Steve"] = assets::AvatarMeta{"/skins/old.png", "v7"};
    runner.serve(fakes.ports());
    server.set_routes({Route::answer("POST", "/api/launcher/auth/login", 200, envelope(kAuth)),
                       Route::answer("POST", "/api/launcher/auth/refresh", 200, envelope(kAuth))});
    config::LauncherConfig settings;
    settings.api_base_url = api();
    const session::StoredSession stored{{"c", "u1", "Steve", "", ""}, "r"};
    // Both effects are wrapped in the variant so that one list can hold them. The sign-in gets the
    // API base directly, while the restore takes it from the settings; each has its own route
    // above.
    for (const auto& effect : {fx::Effect(fx::SignIn{api(), "Steve", "p", "c"}), fx::Effect(fx::Resume{settings, stored, 0})}) {
        SCOPED_TRACE(testing::PrintToString(effect));
        const auto finished = std::get<msg::AuthFinished>(run_job(runner.run(app::Task::effect(effect))));
        ASSERT_TRUE(finished.result);
        EXPECT_TRUE(finished.cached_avatar);
        EXPECT_EQ(finished.cached_avatar_etag, "v7");
    }

    // Replaces both routes. The fake still holds Steve's picture and tag, so the two empty fields
    // below come from the rejection and not from an empty cache.
    server.set_routes({Route::answer("POST", "/api/launcher/auth/login", 401, R"({"code":401,"message":"нет"})")});
    const auto rejected = std::get<msg::AuthFinished>(run_job(runner.run(app::Task::effect(fx::SignIn{api(), "Steve", "x", "c"}))));
    EXPECT_FALSE(rejected.cached_avatar);
    EXPECT_FALSE(rejected.cached_avatar_etag);
}

TEST_F(AccountRequests, ARejectedSignInAnswersWithTheServersTextTrimmed) {
    server.set_routes({Route::answer("POST", "/api/launcher/auth/login", 401,
                                     R"({"code":401,"message":"  неверный логин или пароль  "})")});
    auto answer = run_job(runner.run(app::Task::effect(fx::SignIn{api(), "Steve", "x", "c"})));
    const auto& finished = std::get<msg::AuthFinished>(answer);
    ASSERT_FALSE(finished.result);
    // More than the blanks changes: the first letter, small in the server's text, is a capital in
    // the text shown.
    EXPECT_EQ(finished.result.error().text(), "Неверный логин или пароль");
}

TEST_F(AccountRequests, TheRefreshBeforeALaunchCarriesItsAttemptBack) {
    // One route with two turns, used up in order: the first refresh succeeds and the second is
    // refused. The second turn has HTTP status 200 and code 401 in its envelope, so the refusal
    // has to be read from the envelope.
    server.set_routes({Route{.method = "POST",
                             .path = "/api/launcher/auth/refresh",
                             .turns = {Route::answer("", "", 200, envelope(kAuth)),
                                       Route::answer("", "", 200, R"({"code":401,"message":"Сессия истекла"})")}}});
    auto fresh = run_job(runner.run(app::Task::effect(fx::RefreshForLaunch{api(), "refresh-1", "client-1", 7})));
    EXPECT_EQ(fresh, app::Message(msg::LaunchAuthRefreshed{kAuthResponse, 7}));
    // The same tokens with another attempt number: 7 came back with the success and 8 must come
    // back with the refusal, so that an answer can be matched to its launch either way.
    auto refused = run_job(runner.run(app::Task::effect(fx::RefreshForLaunch{api(), "refresh-1", "client-1", 8})));
    EXPECT_EQ(refused, app::Message(msg::LaunchAuthRefreshed{err(api::ApiError::from_rejected("Сессия истекла")), 8}));
    auto requests = server.requests();
    // Stops the test here when a request is absent, since the next lines index into the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"refreshToken":"refresh-1","clientToken":"client-1"})");
    EXPECT_FALSE(requests[0].header("Authorization"));
}

// The status and body are what the server answers; success is whether the sign-out must then count
// as done.
struct SignOutCase {
    std::string name;
    int status;
    std::string body;
    bool success;
};
// gtest finds this overload by the argument's type and prints the case's name in failures, in
// place of the bytes of the struct.
void PrintTo(const SignOutCase& c, std::ostream* os) { *os << c.name; }

class SignOutRequest : public AccountRequests, public ::testing::WithParamInterface<SignOutCase> {};

TEST_P(SignOutRequest, SendsTheRefreshTokenAloneWithoutAToken) {
    server.set_routes({Route::answer("POST", "/api/launcher/auth/logout", GetParam().status, GetParam().body)});
    auto answer = run_job(runner.run(app::Task::effect(fx::SignOut{api(), "refresh-9"})));
    const auto& finished = std::get<msg::LogoutFinished>(answer);
    // The HTTP status outweighs the envelope: 503 with code 200 inside is a failure, reported as a
    // connection error. A 200 without a data key is a success, as a sign-out has no payload to
    // parse.
    EXPECT_EQ(finished.result.ok(), GetParam().success);
    if (!GetParam().success) {
        EXPECT_TRUE(finished.result.error().is_connection());
    }
    auto request = only_request();
    EXPECT_EQ(request.target, "/api/launcher/auth/logout");
    EXPECT_EQ(request.body, R"({"refreshToken":"refresh-9"})");
    EXPECT_FALSE(request.header("Authorization"));
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SignOut, SignOutRequest,
    ::testing::Values(SignOutCase{"ok_without_data", 200, R"({"code":200,"message":"ok"})", true},
                      SignOutCase{"unavailable_with_an_envelope", 503, R"({"code":200,"message":"ok"})", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(AccountRequests, TheHeadCheckSendsTheCachedTagAndAnswersWithTheDecodedPicture) {
    test::TempDir dir;
    const std::string png = test::png_picture();
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before the server reads them. Binary mode keeps line-end bytes inside the PNG
        // unchanged.
        std::ofstream(dir / "head.png", std::ios::binary) << png;
    }
    // The tag is quoted on the wire and bare in the program: the header value "v2" in quotes must
    // arrive as v2, and the stored v1 must go out in quotes.
    Route picture{.method = "GET", .path = "/api/skins/Steve.png", .headers = {{"ETag", "\"v2\""}}};
    picture.body_file = dir / "head.png";
    server.set_routes({picture});

    // The address is relative: one slash goes between the API base and it, and the answer keeps it as given.
    auto answer = run_job(runner.run(app::Task::effect(fx::CheckPlayerHead{api(), "Steve", "skins/Steve.png", "v1"})));
    const auto& finished = std::get<msg::PlayerHeadCheckFinished>(answer);
    EXPECT_EQ(finished.player, "Steve");
    ASSERT_TRUE(finished.result) << finished.result.error().text();
    EXPECT_EQ(finished.result->url, "skins/Steve.png");
    // The downloaded bytes are kept exactly as served, next to the decoded picture.
    EXPECT_EQ(finished.result->bytes, png);
    EXPECT_EQ(finished.result->etag, "v2");
    ASSERT_TRUE(finished.result->picture);
    EXPECT_EQ(finished.result->picture->size(), (ui::Size{8, 8}));

    auto request = only_request();
    EXPECT_EQ(request.header("If-None-Match"), "\"v1\"") << "the stored tag, quoted as the header wants it";
    EXPECT_FALSE(request.header("Authorization"));
}

TEST_F(AccountRequests, AnUnchangedHeadAnswersWithoutBytesOrPicture) {
    // A 304 is a success: the answer names the address that was checked and leaves bytes, tag and
    // picture absent. This address starts with a slash and still reaches the same path under the
    // API base.
    server.set_routes({Route{.method = "GET", .path = "/api/skins/Steve.png", .status = 304}});
    auto answer = run_job(runner.run(app::Task::effect(fx::CheckPlayerHead{api(), "Steve", "/skins/Steve.png", "v1"})));
    EXPECT_EQ(answer, app::Message(msg::PlayerHeadCheckFinished{
                          "Steve", app::AvatarCheckResult{"/skins/Steve.png", std::nullopt, std::nullopt, std::nullopt}}));
}

TEST_F(AccountRequests, AHeadThatIsNoPictureAnswersAsAFailedDownload) {
    // The download itself succeeds here; the decoding in the job fails, and the answer is the same
    // connection error that a failed transfer gives.
    server.set_routes({Route{.method = "GET", .path = "/api/skins/Steve.png", .body = "<html>not found</html>"}});
    auto answer = run_job(runner.run(app::Task::effect(fx::CheckPlayerHead{api(), "Steve", "/skins/Steve.png", std::nullopt})));
    EXPECT_EQ(answer, app::Message(msg::PlayerHeadCheckFinished{"Steve", err(api::ApiError::connection())}));
    // No stored tag means no condition at all, not an empty header.
    EXPECT_FALSE(only_request().header("If-None-Match"));
}

TEST_F(AccountRequests, WithoutAClientEveryAnswerStillSaysWhatItAnswers) {
    api::ClientOptions failing;
    // Fails while the client is being set up, before a connection could be tried.
    failing.factory = [](const http::ClientSettings&) -> Result<http::Client, http::Error> {
        return err(http::Error{http::ErrorKind::Setup, "no client"});
    };
    app::EffectRunner broken(failing);
    // One error value that converts to the result type of each message below, whatever its success
    // type is.
    const auto connection = err(api::ApiError::connection());
    config::LauncherConfig settings;
    settings.api_base_url = api();
    const session::StoredSession stored{{"c", "u1", "Steve", "", ""}, "r"};
    EXPECT_EQ(run_job(broken.run(app::Task::effect(fx::Resume{settings, stored, 4}))),
              app::Message(msg::AuthFinished{connection, msg::AuthOrigin::Restore, 4}));
    EXPECT_EQ(run_job(broken.run(app::Task::effect(fx::SignIn{api(), "Steve", "p", "c"}))),
              app::Message(msg::AuthFinished{connection, msg::AuthOrigin::SignIn}));
    EXPECT_EQ(run_job(broken.run(app::Task::effect(fx::SignOut{api(), "r"}))), app::Message(msg::LogoutFinished{connection}));
    EXPECT_EQ(run_job(broken.run(app::Task::effect(fx::CheckPlayerHead{api(), "Alex", "/h.png", std::nullopt}))),
              app::Message(msg::PlayerHeadCheckFinished{"Alex", connection}));
    EXPECT_EQ(run_job(broken.run(app::Task::effect(fx::RefreshForLaunch{api(), "r", "c", 11}))),
              app::Message(msg::LaunchAuthRefreshed{connection, 11}));
    // The effects were given the real server's address, so a request sent in spite of the failed
    // setup would show up here.
    EXPECT_TRUE(server.requests().empty());
}

// No fixture and no server: only the failure handlers are called, and the jobs themselves never
// run.
TEST(AccountEffectJobs, AThrowingJobStillCarriesTheAttemptAndThePlayer) {
    app::EffectRunner runner;
    // Builds the task as the other tests do but skips its job and calls on_failure directly with
    // an exception's text. The handler has to know the attempt or the player from the effect,
    // since no job result exists.
    auto failure_of = [&](fx::Effect effect) {
        auto steps = runner.run(std::visit([](auto e) { return app::Task::effect(std::move(e)); }, effect)).take_steps();
        auto& perform = std::get<ui::Task::Perform>(steps.at(0));
        // The pointer leads into a temporary message. Dereferencing it in the return statement
        // copies the message out before that temporary dies.
        return *perform.on_failure("std::bad_alloc").get<app::Message>();
    };
    const auto connection = err(api::ApiError::connection());
    EXPECT_EQ(failure_of(fx::RefreshForLaunch{"https://127.0.0.1:1/api", "r", "c", 5}),
              app::Message(msg::LaunchAuthRefreshed{connection, 5}));
    EXPECT_EQ(failure_of(fx::CheckPlayerHead{"https://127.0.0.1:1/api", "Alex", "/h.png", std::nullopt}),
              app::Message(msg::PlayerHeadCheckFinished{"Alex", connection}));
}

}  // namespace
}  // namespace qm
