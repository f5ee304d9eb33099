// The session store's logic against a fake credential store, so that every failure can be injected.
#include "main/session.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>

#include "support/env_guard.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using platform::CredentialError;
using session::SessionError;
using session::SessionStore;

// Open is separate from the others so that a test can refuse the handle to an entry as well as the
// operation on it.
enum class Op { Open, Set, Get, Remove };

// Secrets in memory; any (operation, user) pair can be made to fail.
class FakeKeyring final : public session::Keyring {
public:
    // The transparent comparison lets find take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> secrets;
    // A fault hits exactly one pair: {Op::Set, "access-token"} leaves reading that entry and
    // writing the other one working.
    std::set<std::pair<Op, std::string>> failing;

    Result<Unit, CredentialError> open(std::string_view user) override { return check(Op::Open, user); }
    Result<Unit, CredentialError> set(std::string_view user, std::string_view secret) override {
        // The check comes before the write, so a refused set leaves the old secret in place, which
        // the save failures below rely on.
        if (auto r = check(Op::Set, user); !r) return r;
        secrets[std::string(user)] = std::string(secret);
        return ok();
    }
    Result<std::string, CredentialError> get(std::string_view user) override {
        // The error is wrapped anew because this method's result type differs from that of check.
        if (auto r = check(Op::Get, user); !r) return err(r.error());
        auto it = secrets.find(user);
        if (it == secrets.end()) return err(CredentialError{CredentialError::Kind::NoEntry, "none"});
        return it->second;
    }
    Result<Unit, CredentialError> remove(std::string_view user) override {
        if (auto r = check(Op::Remove, user); !r) return r;
        // A missing entry is NoEntry and an injected fault is Failed, so the store can tell
        // nothing to remove from a removal that went wrong.
        if (secrets.erase(std::string(user)) == 0) return err(CredentialError{CredentialError::Kind::NoEntry, "none"});
        return ok();
    }

private:
    Result<Unit, CredentialError> check(Op op, std::string_view user) const {
        if (failing.count({op, std::string(user)})) return err(CredentialError{CredentialError::Kind::Failed, "refused"});
        return ok();
    }
};

// The values are given by position and must follow the member order of SignInAnswer. The suffix
// marks the tokens and the profile, as in "refresh2", but the two dates are the same for each
// answer.
session::SignInAnswer answer(std::string suffix = "") {
    return {"access" + suffix, "refresh" + suffix, "client" + suffix, "2030-01-01T00:00:00Z",
            "2030-02-01T00:00:00Z", "id" + suffix,  "Игрок" + suffix};
}

// Keeps to the characters GoogleTest allows in a parameter name: "unreadable (a folder)" becomes
// "unreadable__a_folder_". Row names must still differ after this.
std::string test_name(const std::string& text) {
    std::string n;
    for (char ch : text) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
}

// Lets the tests compare kinds as text, so a failure prints "Io" against "Json" and not bare
// numbers.
const char* kind_name(SessionError::Kind k) {
    switch (k) {
        case SessionError::Kind::Keyring: return "Keyring";
        case SessionError::Kind::Io: return "Io";
        case SessionError::Kind::Json: return "Json";
    }
    return "?";
}

// Neither folder exists at the start; a test creates what it needs. The tests build a new
// SessionStore for each call, so whatever a later call finds must have come through the files or
// the fake keyring and not from the memory of an earlier store. The aliases Save and Clear only
// give the tests separate suite names.
struct Fixture : ::testing::Test {
    test::TempDir dir;
    FakeKeyring keyring;
    session::SessionFiles files{dir / "data" / "session.json", dir / "legacy" / "session.json"};
};

using Save = Fixture;

TEST_F(Save, WritesBothTokensAndFiveMembersInOrderWithoutSecrets) {
    ASSERT_TRUE(SessionStore(files, keyring).save(answer()).ok());
    EXPECT_EQ(keyring.secrets.at("access-token"), "access");
    EXPECT_EQ(keyring.secrets.at("refresh-token"), "refresh");
    // Compares the whole text, so a further member, another order or a line break at the end would
    // fail.
    EXPECT_EQ(test::read_file(files.session),
              "{\n"
              "  \"clientToken\": \"client\",\n"
              "  \"profileId\": \"id\",\n"
              "  \"profileName\": \"Игрок\",\n"
              "  \"accessTokenExpiresAt\": \"2030-01-01T00:00:00Z\",\n"
              "  \"refreshTokenExpiresAt\": \"2030-02-01T00:00:00Z\"\n"
              "}");
}

// The session names the player and holds the client token: readable by the user alone, also when it is the
// copy of an earlier file that was open to others.
TEST_F(Save, TheSessionFileIsTheUsersAlone) {
    ASSERT_TRUE(SessionStore(files, keyring).save(answer()).ok());
    EXPECT_TRUE(test::users_alone(files.session));
    EXPECT_TRUE(test::users_alone(files.session.parent_path()));

    fs::create_directories(files.legacy->parent_path());
    fs::copy_file(files.session, *files.legacy);
    // Only the legacy copy is opened to others; the import must not carry its permissions over to
    // the new file.
    test::open_to_everyone(*files.legacy);
    // With the data folder gone the load has to import the legacy file. The refresh token from the
    // save above is still in the keyring, so the load can succeed.
    fs::remove_all(files.session.parent_path());
    ASSERT_TRUE(SessionStore(files, keyring).load().ok());
    ASSERT_TRUE(fs::exists(files.session));
    EXPECT_TRUE(test::users_alone(files.session));
}

TEST_F(Save, SecondSaveReplacesTokensAndFile) {
    ASSERT_TRUE(SessionStore(files, keyring).save(answer("1")).ok());
    ASSERT_TRUE(SessionStore(files, keyring).save(answer("2")).ok());
    // Two entries after two saves: the second overwrote the first under the same names.
    EXPECT_EQ(keyring.secrets.size(), 2u);
    EXPECT_EQ(keyring.secrets.at("refresh-token"), "refresh2");
    auto loaded = SessionStore(files, keyring).load();
    ASSERT_TRUE(loaded.ok());
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->metadata.client_token, "client2");
    // Exactly one entry in the folder, so no temporary file stayed beside session.json.
    EXPECT_EQ(std::distance(fs::directory_iterator(files.session.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(Save, ReadsTheFieldsOfTheBackEndsAnswer) {
    struct Profile { std::string id, name; };
    struct AuthResponse {
        std::string access_token, refresh_token, client_token, access_token_expires_at, refresh_token_expires_at;
        Profile profile;
    };
    // Each value is different, so two members swapped in the mapping would be noticed. The nested
    // profile's id and name become profile_id and profile_name.
    auto a = session::sign_in_answer(AuthResponse{"a", "r", "c", "ae", "re", {"pid", "pname"}});
    EXPECT_EQ(a.access_token, "a");
    EXPECT_EQ(a.refresh_token, "r");
    EXPECT_EQ(a.client_token, "c");
    EXPECT_EQ(a.access_token_expires_at, "ae");
    EXPECT_EQ(a.refresh_token_expires_at, "re");
    EXPECT_EQ(a.profile_id, "pid");
    EXPECT_EQ(a.profile_name, "pname");
}

// A failure at one step of a save, over a store that already holds an older session.
struct SaveFailure {
    std::string name;
    std::optional<std::pair<Op, std::string>> keyring_fault;
    // The two faults block different steps: a file in place of the data folder stops its creation,
    // and a folder in place of session.json stops the writing of the file.
    enum class FileFault { None, FileWhereFolderGoes, FolderWhereFileGoes } file_fault = FileFault::None;
    SessionError::Kind kind;
    // What the keyring holds afterwards shows how far the save got: "old-" values were not
    // reached.
    std::string access_after, refresh_after;
    bool file_rewritten;
};
void PrintTo(const SaveFailure& c, std::ostream* os) { *os << c.name; }

// Fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SaveFails : public Fixture, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveFails, StopsAtTheFailedStepKeepingWhatWasWritten) {
    const auto& c = GetParam();
    keyring.secrets = {{"access-token", "old-access"}, {"refresh-token", "old-refresh"}};
    if (c.file_fault == SaveFailure::FileFault::FileWhereFolderGoes) {
        // With a file at this path there can be no session.json below it, so the old content is
        // set up only in the other branch.
        test::write_file(dir / "data", "not a folder");
    } else {
        test::write_file(files.session, "old");
        if (c.file_fault == SaveFailure::FileFault::FolderWhereFileGoes) {
            // The file must go first, since a folder cannot be created where a file stands.
            fs::remove(files.session);
            fs::create_directories(files.session);
        }
    }
    if (c.keyring_fault) keyring.failing.insert(*c.keyring_fault);

    auto r = SessionStore(files, keyring).save(answer());
    ASSERT_FALSE(r.ok());
    EXPECT_STREQ(kind_name(r.error().kind), kind_name(c.kind));
    EXPECT_EQ(keyring.secrets.at("access-token"), c.access_after);
    EXPECT_EQ(keyring.secrets.at("refresh-token"), c.refresh_after);
    if (c.file_fault == SaveFailure::FileFault::None) {
        // True on both sides when the old text is still there and the row expects no rewrite.
        EXPECT_EQ(test::read_file(files.session) == "old", !c.file_rewritten);
    }
}

using FF = SaveFailure::FileFault;
// The rows follow the order of the save: access token, refresh token, folder, file. A refused
// refresh handle leaves "access" beside "old-refresh", so the access token is written before the
// refresh entry is opened. Both file rows end with two new tokens, so the file comes last and the
// tokens are not rolled back when it fails.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFails,
    ::testing::Values(
        SaveFailure{"access handle", std::pair{Op::Open, "access-token"}, FF::None, SessionError::Kind::Keyring,
                    "old-access", "old-refresh", false},
        SaveFailure{"access write", std::pair{Op::Set, "access-token"}, FF::None, SessionError::Kind::Keyring,
                    "old-access", "old-refresh", false},
        SaveFailure{"refresh handle", std::pair{Op::Open, "refresh-token"}, FF::None, SessionError::Kind::Keyring,
                    "access", "old-refresh", false},
        SaveFailure{"refresh write", std::pair{Op::Set, "refresh-token"}, FF::None, SessionError::Kind::Keyring,
                    "access", "old-refresh", false},
        SaveFailure{"data folder cannot be created", std::nullopt, FF::FileWhereFolderGoes, SessionError::Kind::Io,
                    "access", "refresh", false},
        SaveFailure{"session.json cannot be written", std::nullopt, FF::FolderWhereFileGoes, SessionError::Kind::Io,
                    "access", "refresh", false}),
    [](const auto& info) { return test_name(info.param.name); });

// One line and unlike the indented layout that save writes, so finding these exact bytes after an
// import shows that the file was copied and not written anew.
constexpr const char* kValid =
    R"({"clientToken": "c", "profileId": "i", "profileName": "n", "accessTokenExpiresAt": "a", "refreshTokenExpiresAt": "r"})";

// One state of the files and the credential store before a load.
struct LoadCase {
    std::string name;
    std::optional<std::string> content;  // of session.json; nothing: no file
    bool folder_instead = false;         // session.json is a folder
    bool refresh_stored = true;
    // Only the refresh token can be made to fail, because a load succeeds without the access
    // token, as the second row shows.
    std::optional<Op> refresh_fault;
    std::optional<SessionError::Kind> error;  // nothing: the load succeeds
    // Counts only when no error is expected: false means a successful load that finds no session.
    bool found = true;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class Load : public Fixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Load, GivesTheStoredSessionOrTheError) {
    const auto& c = GetParam();
    if (c.content) test::write_file(files.session, *c.content);
    if (c.folder_instead) fs::create_directories(files.session);
    if (c.refresh_stored) keyring.secrets["refresh-token"] = "rt";
    if (c.refresh_fault) keyring.failing.insert({*c.refresh_fault, "refresh-token"});

    auto r = SessionStore(files, keyring).load();
    if (c.error) {
        ASSERT_FALSE(r.ok());
        EXPECT_STREQ(kind_name(r.error().kind), kind_name(*c.error));
        // A failed result has no session to look at, so the remaining checks are for success only.
        return;
    }
    ASSERT_TRUE(r.ok()) << kind_name(r.error().kind) << ": " << r.error().cause;
    ASSERT_EQ(r->has_value(), c.found);
    if (c.found) {
        EXPECT_EQ((*r)->refresh_token, "rt");
        EXPECT_EQ((*r)->metadata, (session::SessionMetadata{"c", "i", "n", "a", "r"}));
    }
}

// The file decides whether there is a session: without it the load succeeds and finds nothing, but
// with it a missing refresh token is a Keyring error. Members may come in another order and an
// unknown one is skipped, even with nested values. A member that is missing, null, a number or
// given twice is a Json error, the last even when both values agree.
INSTANTIATE_TEST_SUITE_P(
    Files, Load,
    ::testing::Values(
        LoadCase{"nothing stored", std::nullopt, false, false, std::nullopt, std::nullopt, false},
        LoadCase{"valid file, only the refresh token stored", kValid},
        LoadCase{"members in another order and an unknown key",
                 R"({"extra": [1, {"x": null}], "refreshTokenExpiresAt": "r", "accessTokenExpiresAt": "a",
                     "profileName": "n", "profileId": "i", "clientToken": "c"})"},
        LoadCase{"missing profileName",
                 R"({"clientToken": "c", "profileId": "i", "accessTokenExpiresAt": "a", "refreshTokenExpiresAt": "r"})",
                 false, true, std::nullopt, SessionError::Kind::Json},
        LoadCase{"member given twice",
                 R"({"clientToken": "c", "clientToken": "c", "profileId": "i", "profileName": "n",
                     "accessTokenExpiresAt": "a", "refreshTokenExpiresAt": "r"})",
                 false, true, std::nullopt, SessionError::Kind::Json},
        LoadCase{"null member",
                 R"({"clientToken": null, "profileId": "i", "profileName": "n", "accessTokenExpiresAt": "a",
                     "refreshTokenExpiresAt": "r"})",
                 false, true, std::nullopt, SessionError::Kind::Json},
        LoadCase{"number member",
                 R"({"clientToken": "c", "profileId": 5, "profileName": "n", "accessTokenExpiresAt": "a",
                     "refreshTokenExpiresAt": "r"})",
                 false, true, std::nullopt, SessionError::Kind::Json},
        LoadCase{"cut short", R"({"clientToken": "c", "profi)", false, true, std::nullopt, SessionError::Kind::Json},
        LoadCase{"unreadable (a folder)", std::nullopt, true, true, std::nullopt, SessionError::Kind::Io},
        LoadCase{"refresh token deleted by hand", kValid, false, false, std::nullopt, SessionError::Kind::Keyring},
        LoadCase{"refresh handle refused", kValid, false, true, Op::Open, SessionError::Kind::Keyring},
        LoadCase{"refresh read fails", kValid, false, true, Op::Get, SessionError::Kind::Keyring}),
    [](const auto& info) { return test_name(info.param.name); });

TEST_F(Fixture, LoadImportsTheLegacyFileIntoAFolderNotYetMade) {
    test::write_file(*files.legacy, kValid);
    keyring.secrets["refresh-token"] = "rt";
    auto r = SessionStore(files, keyring).load();
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((*r)->metadata.profile_name, "n");
    // The data folder did not exist, so the import had to create it before copying the file.
    EXPECT_EQ(test::read_file(files.session), kValid);
    EXPECT_TRUE(fs::exists(*files.legacy));
}

TEST_F(Fixture, LoadPrefersTheDataFolderOverTheLegacyFile) {
    ASSERT_TRUE(SessionStore(files, keyring).save(answer()).ok());
    // Reading this text would fail, so a successful load shows that the legacy file is not even
    // parsed when session.json exists.
    test::write_file(*files.legacy, "{broken");
    auto r = SessionStore(files, keyring).load();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((*r)->metadata.client_token, "client");
}

using Clear = Fixture;

TEST_F(Clear, ForgetsEverythingAndTheLegacyFileStaysAway) {
    ASSERT_TRUE(SessionStore(files, keyring).save(answer()).ok());
    // Placed after the save, so both files exist and clear has to remove the two of them; a legacy
    // file left behind would be imported by the next load.
    test::write_file(*files.legacy, kValid);
    ASSERT_TRUE(SessionStore(files, keyring).clear().ok());
    EXPECT_TRUE(keyring.secrets.empty());
    EXPECT_FALSE(fs::exists(files.session));
    EXPECT_FALSE(fs::exists(*files.legacy));
    keyring.secrets["refresh-token"] = "rt";  // even a stray token brings nothing back
    auto r = SessionStore(files, keyring).load();
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
}

// The fake answers NoEntry for both tokens and neither file exists, so clear must take what is
// already gone as done.
TEST_F(Clear, WithNothingStoredSucceeds) { EXPECT_TRUE(SessionStore(files, keyring).clear().ok()); }

TEST_F(Clear, AFileThatCannotBeRemovedStillLosesBothTokens) {
    ASSERT_TRUE(SessionStore(files, keyring).save(answer()).ok());
    // The file has to make way for a folder of the same name. That folder needs content, because
    // fs::remove would delete an empty one and clear would succeed.
    fs::remove(files.session);
    test::write_file(files.session / "inside", "x");  // a non-empty folder named session.json
    test::write_file(*files.legacy, kValid);
    auto r = SessionStore(files, keyring).clear();
    ASSERT_FALSE(r.ok());
    EXPECT_STREQ(kind_name(r.error().kind), "Io");
    EXPECT_TRUE(keyring.secrets.empty());
    // The legacy file goes although removing session.json failed, so one failure does not end the
    // work of clear.
    EXPECT_FALSE(fs::exists(*files.legacy));
    auto loaded = SessionStore(files, keyring).load();
    EXPECT_FALSE(loaded.ok() && loaded->has_value());  // the player is not signed back in
}

TEST_F(Clear, AFailingTokenDeletionIsReportedAfterEveryOtherStep) {
    ASSERT_TRUE(SessionStore(files, keyring).save(answer()).ok());
    // Removing the access token is refused, yet the refresh token and the file must still go, and
    // the refusal is what clear returns.
    keyring.failing.insert({Op::Remove, "access-token"});
    auto r = SessionStore(files, keyring).clear();
    ASSERT_FALSE(r.ok());
    EXPECT_STREQ(kind_name(r.error().kind), "Keyring");
    EXPECT_EQ(keyring.secrets.count("refresh-token"), 0u);
    EXPECT_FALSE(fs::exists(files.session));
}

// Without a reachable credential store the player is simply not remembered: nothing lands in the file. (The
// Secret Service is made unreachable through its bus; the Credential Manager of Windows is always there.)
#ifndef _WIN32
TEST_F(Fixture, WithoutACredentialStoreNothingIsWrittenInClearText) {
    auto r = [&] {
        // Names a socket that does not exist in the temporary folder, so connecting to the bus
        // fails. The variable is set before the keyring object is made, and both live only inside
        // the lambda.
        test::EnvGuard env({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string()}});
        session::SystemKeyring system;
        return SessionStore(files, system).save(answer());
    }();
    ASSERT_FALSE(r.ok());
    EXPECT_STREQ(kind_name(r.error().kind), "Keyring");
    // The tokens are stored before the file is written, so a keyring failure ends the save with no
    // file at all.
    EXPECT_FALSE(fs::exists(files.session));
}

#endif

TEST(SessionFiles, AreSessionJsonOfTheDataFolderAndOfTheLegacyDataFolder) {
    auto folders = config::DataFolders::inside("/u");
    const auto files = session::session_files(folders);
    EXPECT_EQ(files.session, folders.root / "session.json");
    EXPECT_EQ(files.legacy, folders.legacy->data_dir / "session.json");
    // Without a legacy data folder there is no legacy path either, and the store is left with
    // session.json alone.
    folders.legacy.reset();
    EXPECT_FALSE(session::session_files(folders).legacy);
}

}  // namespace
}  // namespace qm
