// The remembered sign-in. The two tokens live only in the operating system's credential store; everything else
// the next start needs, and nothing secret, lives in "session.json" of the data folder. The store keeps no state:
// each operation reads and writes the files and the credential store anew.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "main/data_dir.hpp"
#include "platform/credential_store.hpp"

namespace qm::session {

// The credential-store entries of a session, under one service name.
inline constexpr std::string_view kCredentialService = "com.quillmarsh.launcher";
inline constexpr std::string_view kAccessTokenUser = "access-token";
inline constexpr std::string_view kRefreshTokenUser = "refresh-token";

// The non-secret part of a session: the content of "session.json", members in this order.
struct SessionMetadata {
    std::string client_token;              // "clientToken"
    std::string profile_id;                // "profileId"
    std::string profile_name;              // "profileName"
    std::string access_token_expires_at;   // "accessTokenExpiresAt", opaque
    std::string refresh_token_expires_at;  // "refreshTokenExpiresAt", opaque
    bool operator==(const SessionMetadata&) const = default;
};

// What a load gives back. There is no access token: every use of a stored session begins with a refresh.
struct StoredSession {
    SessionMetadata metadata;
    std::string refresh_token;
    bool operator==(const StoredSession&) const = default;
};

// The error of the store, with the underlying cause for the log (never a secret). No display text: the
// application never shows it.
struct SessionError {
    enum class Kind {
        Keyring,  // the credential store refused an entry, a read, a write or a delete, or holds no secret
        Io,       // "session.json" or its folder
        Json,     // "session.json" does not read as SessionMetadata, or the metadata cannot be encoded
    };
    Kind kind;
    std::string cause;
};

// The parts of a sign-in or refresh answer that the store keeps.
struct SignInAnswer {
    std::string access_token;
    std::string refresh_token;
    std::string client_token;
    std::string access_token_expires_at;
    std::string refresh_token_expires_at;
    std::string profile_id;
    std::string profile_name;
};

// Reads those parts from the back end's answer (`api::AuthResponse`, with its `profile`).
template <class AuthResponse>
SignInAnswer sign_in_answer(const AuthResponse& a) {
    return SignInAnswer{a.access_token,           a.refresh_token, a.client_token, a.access_token_expires_at,
                        a.refresh_token_expires_at, a.profile.id,    a.profile.name};
}

// The credential store as the session store uses it: entries named by user name under kCredentialService.
// Each operation first makes the entry's handle, which can fail on its own (`open`).
class Keyring {
public:
    virtual ~Keyring() = default;
    virtual Result<Unit, platform::CredentialError> open(std::string_view user) = 0;
    virtual Result<Unit, platform::CredentialError> set(std::string_view user, std::string_view secret) = 0;
    virtual Result<std::string, platform::CredentialError> get(std::string_view user) = 0;
    virtual Result<Unit, platform::CredentialError> remove(std::string_view user) = 0;
};

// The operating system's credential store. It holds nothing itself: each operation opens its entry anew.
class SystemKeyring final : public Keyring {
public:
    Result<Unit, platform::CredentialError> open(std::string_view user) override;
    Result<Unit, platform::CredentialError> set(std::string_view user, std::string_view secret) override;
    Result<std::string, platform::CredentialError> get(std::string_view user) override;
    Result<Unit, platform::CredentialError> remove(std::string_view user) override;
};

// Where the store keeps its files.
struct SessionFiles {
    std::filesystem::path session;                // "session.json" of the data folder
    std::optional<std::filesystem::path> legacy;  // "session.json" of the legacy data folder, when there is one
};
// The files of the launcher's folders.
SessionFiles session_files(const config::DataFolders& folders);

// The store over its files and a credential store, both handed in; the keyring outlives the store.
class SessionStore {
public:
    SessionStore(SessionFiles files, Keyring& keyring) : files_(std::move(files)), keyring_(&keyring) {}

    // Stores both tokens, then writes "session.json". The first failure ends it; what was stored stays.
    Result<Unit, SessionError> save(const SignInAnswer& answer) const;
    template <class AuthResponse>
    Result<Unit, SessionError> save(const AuthResponse& answer) const {
        return save(sign_in_answer(answer));
    }
    // The stored session, or nothing when there is none. A missing "session.json" is first imported from the
    // legacy data folder.
    Result<std::optional<StoredSession>, SessionError> load() const;
    // Forgets the session: both tokens, "session.json" and the legacy file. Every step is attempted even when
    // an earlier one failed, so that a sign-out never leaves tokens behind; the first failure is given back.
    Result<Unit, SessionError> clear() const;

    const SessionFiles& files() const { return files_; }

private:
    SessionFiles files_;
    Keyring* keyring_;
};

// "session.json" as written: pretty JSON, members in field order.
std::string encode_metadata(const SessionMetadata& metadata);

}  // namespace qm::session
