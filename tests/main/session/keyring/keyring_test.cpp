// The session store against a real Secret Service. Run through with_keyring.sh, which gives this program a
// private D-Bus session with a fresh, unlocked gnome-keyring and a fresh HOME; the store's folders are a
// temporary folder of each test. `secret-tool` checks what landed in the keyring.
#include <gtest/gtest.h>

#include <cstdlib>

#include "main/data_dir.hpp"
#include "main/session.hpp"
#include "platform/credential_store.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using session::SessionError;
using session::SessionStore;

struct Profile {
    std::string id, name;
};
// The type is local to this test, so the store can take it only by the names of its members, with
// the profile nested as here.
struct AuthResponse {
    std::string access_token, refresh_token, client_token, access_token_expires_at, refresh_token_expires_at;
    Profile profile;
};

// The tokens carry quotes and letters outside ASCII to show that they pass through the keyring
// unchanged. The suffix tells one sign-in from another: "1" gives the client token "client-1".
AuthResponse answer(std::string suffix = "") {
    return {"acc-" + suffix + "-ёж", "ref-" + suffix + "-\"quoted\"", "client-" + suffix, "2030-01-01", "2030-02-01",
            {"pid", "Игрок"}};
}

// What secret-tool finds under the entry; nothing when it finds none.
std::optional<std::string> lookup(std::string_view user) {
    // Reads through a separate program, so a wrong service or account name in the store shows up,
    // which a round trip through the store itself would hide. The output is not trimmed, and
    // callers compare it whole.
    auto r = test::run({"secret-tool", "lookup", "service", std::string(session::kCredentialService), "account",
                        std::string(user)});
    if (r.code != 0) return std::nullopt;
    return r.out;
}

// Only under the wrapper: elsewhere these tests would clear the user's own stored session.
bool in_private_keyring() { return std::getenv("QM_PRIVATE_KEYRING") != nullptr; }

// Members are initialized in the order of declaration: `folders` needs `dir`, and `store` needs
// both `folders` and `keyring`, so the order must stay.
class RealKeyring : public ::testing::Test {
protected:
    test::TempDir dir;
    config::DataFolders folders = config::DataFolders::inside(dir.path());
    session::SystemKeyring keyring;
    SessionStore store{session::session_files(folders), keyring};
    fs::path session_file() const { return folders.root / "session.json"; }

    void SetUp() override {
        ASSERT_TRUE(in_private_keyring()) << "run through tests/support/with_keyring.sh";
        ASSERT_TRUE(store.clear().ok());
        // The keyring is shared by the tests while the folder is new for each, so a token left by
        // an earlier test has to be gone before the body runs.
        ASSERT_FALSE(lookup("refresh-token"));
    }
    void TearDown() override {
        (void)store.clear();
    }
};

TEST_F(RealKeyring, SaveStoresTheTokensInTheKeyringAndNoSecretInTheFile) {
    ASSERT_TRUE(store.save(answer("1")).ok());
    EXPECT_EQ(lookup("refresh-token"), answer("1").refresh_token);
    EXPECT_EQ(lookup("access-token"), answer("1").access_token);

    std::string file = test::read_file(session_file());
    EXPECT_NE(file.find("\"clientToken\": \"client-1\""), std::string::npos);
    // Searches for the prefix and not the whole token: JSON would escape the quotes in the refresh
    // token, and a search for the exact text could miss it.
    EXPECT_EQ(file.find("ref-"), std::string::npos);
    EXPECT_EQ(file.find("acc-"), std::string::npos);
}

TEST_F(RealKeyring, LoadGivesTheStoredSessionBack) {
    ASSERT_TRUE(store.save(answer("1")).ok());
    ASSERT_TRUE(store.save(answer("2")).ok());
    auto r = store.load();
    ASSERT_TRUE(r.ok()) << r.error().cause;
    // Success has two forms: a result without a value means that nobody is signed in.
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((*r)->refresh_token, answer("2").refresh_token);
    EXPECT_EQ((*r)->metadata, (session::SessionMetadata{"client-2", "pid", "Игрок", "2030-01-01", "2030-02-01"}));
}

TEST_F(RealKeyring, ClearLeavesNothingInTheKeyringOrTheDataFolder) {
    ASSERT_TRUE(store.save(answer("1")).ok());
    ASSERT_TRUE(store.clear().ok());
    EXPECT_FALSE(lookup("refresh-token"));
    EXPECT_FALSE(lookup("access-token"));
    EXPECT_FALSE(fs::exists(session_file()));
    auto r = store.load();
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
}

TEST_F(RealKeyring, ClearWhoseFileRemovalFailsStillRemovesBothSecrets) {
    ASSERT_TRUE(store.save(answer("1")).ok());
    // A folder with something in it takes the file's place, so removing session.json fails, while
    // both secrets must still go.
    fs::remove(session_file());
    test::write_file(session_file() / "inside", "x");
    auto r = store.clear();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, SessionError::Kind::Io);
    EXPECT_FALSE(lookup("refresh-token"));
    EXPECT_FALSE(lookup("access-token"));
}

TEST_F(RealKeyring, ARefreshTokenDeletedByHandFailsTheLoad) {
    ASSERT_TRUE(store.save(answer("1")).ok());
    // The file still names a session whose token is gone. The load must report that as an error
    // and not as nobody signed in.
    ASSERT_EQ(test::run({"secret-tool", "clear", "service", std::string(session::kCredentialService), "account",
                         "refresh-token"})
                  .code,
              0);
    auto r = store.load();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, SessionError::Kind::Keyring);
}

TEST_F(RealKeyring, ALegacySessionIsImportedAndKept) {
    ASSERT_TRUE(store.save(answer("1")).ok());
    auto legacy = folders.legacy->data_dir / "session.json";
    // Turns the saved session into a legacy one by moving its file; the tokens stay in the
    // keyring, where the import needs them.
    test::write_file(legacy, test::read_file(session_file()));
    fs::remove(session_file());
    auto r = store.load();
    ASSERT_TRUE(r.ok()) << r.error().cause;
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((*r)->metadata.client_token, "client-1");
    EXPECT_TRUE(fs::exists(legacy));
    ASSERT_TRUE(store.clear().ok());
    // The import leaves the legacy file in place, so clear has to remove it too, or the next load
    // would import it again.
    EXPECT_FALSE(fs::exists(legacy));
}

TEST(CredentialEntry, KeepsAnyBytesAndTellsAMissingEntryApart) {
    ASSERT_TRUE(in_private_keyring()) << "run through tests/support/with_keyring.sh";
    auto entry = platform::CredentialEntry::open("com.quillmarsh.launcher.test", "bytes");
    ASSERT_TRUE(entry.ok());
    // The length is given because the constructor from a plain literal would stop at the zero byte
    // and keep only "a".
    std::string secret("a\0b\xff\n", 5);
    ASSERT_TRUE(entry->set_secret(secret).ok());
    auto got = entry->get_secret();
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(*got, secret);
    ASSERT_TRUE(entry->remove().ok());
    auto gone = entry->get_secret();
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().kind, platform::CredentialError::Kind::NoEntry);
    // Removing twice is not silently accepted here: the second call reports NoEntry, as reading
    // does.
    EXPECT_EQ(entry->remove().error().kind, platform::CredentialError::Kind::NoEntry);
    EXPECT_FALSE(platform::CredentialEntry::open("", "x").ok());
    // A zero byte is allowed in the secret but not in the account name, and an empty service is
    // refused as well.
    EXPECT_FALSE(platform::CredentialEntry::open("s", std::string("a\0b", 3)).ok());
}

}  // namespace
}  // namespace qm
