// The Credential Manager: what an entry stores is what comes back, under a target that names the user and the
// service, also for names and secrets beyond ASCII.
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

#include <wincred.h>

namespace qm {
namespace {

const std::string kService = "com.quillmarsh.launcher.test";

TEST(CredentialManager, RoundTripWithACyrillicUserName) {
    auto entry = platform::CredentialEntry::open(kService, "Жора");
    ASSERT_TRUE(entry) << entry.error().message;
    const std::string secret = "секрет-токен ✓";
    ASSERT_TRUE(entry->set_secret(secret)) << entry->set_secret(secret).error().message;
    auto got = entry->get_secret();
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, secret);

    // As the system holds it: a generic credential, the UTF-16 user name, the secret's bytes.
    PCREDENTIALW stored = nullptr;
    ASSERT_TRUE(::CredReadW(test::wide("Жора." + kService).c_str(), CRED_TYPE_GENERIC, 0, &stored));
    EXPECT_EQ(std::wstring(stored->UserName), test::wide("Жора"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored->CredentialBlob), stored->CredentialBlobSize), secret);
    ::CredFree(stored);

    ASSERT_TRUE(entry->remove());
    auto gone = entry->get_secret();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, platform::CredentialError::Kind::NoEntry);
    auto again = entry->remove();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, platform::CredentialError::Kind::NoEntry);
}

TEST(CredentialManager, ASecondSecretReplacesTheFirstAndEntriesStayApart) {
    auto access = platform::CredentialEntry::open(kService, "access-token");
    auto refresh = platform::CredentialEntry::open(kService, "refresh-token");
    ASSERT_TRUE(access && refresh);
    const std::string with_nul("a\0b", 3);
    ASSERT_TRUE(access->set_secret("first"));
    ASSERT_TRUE(access->set_secret(with_nul));
    ASSERT_TRUE(refresh->set_secret("other"));
    EXPECT_EQ(access->get_secret().value(), with_nul);
    EXPECT_EQ(refresh->get_secret().value(), "other");
    EXPECT_TRUE(access->remove());
    EXPECT_TRUE(refresh->remove());
}

TEST(CredentialManager, NamesThatCannotAddressAnEntryAreRefused) {
    EXPECT_FALSE(platform::CredentialEntry::open("", "user"));
    EXPECT_FALSE(platform::CredentialEntry::open(kService, ""));
    EXPECT_FALSE(platform::CredentialEntry::open(kService, std::string("a\0b", 3)));
    EXPECT_FALSE(platform::CredentialEntry::open(kService, std::string(600, 'x')));
}

}  // namespace
}  // namespace qm
