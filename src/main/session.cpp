/*
 * Keeps a sign-in between starts. Saving puts the tokens in the keyring and then writes the JSON
 * file; loading takes that file as the sign that a session exists and only then asks the keyring
 * for the refresh token; clearing works through the tokens first and the files last. Failures of
 * the keyring, the file system and the JSON code are all turned into SessionError on the way out.
 */
#include "main/session.hpp"

#include <cstdio>
#include <system_error>

#include "common/json.hpp"
#include "common/paths.hpp"
#include "main/config_io.hpp"
#include "platform/plain_files.hpp"
#include "platform/private_file.hpp"

namespace qm::json {

// The five keys are the ones encode_metadata writes. Change both together, or files already saved
// stop loading and come back from load as a Json error.
template <>
struct Decode<session::SessionMetadata> {
    static Result<session::SessionMetadata, Error> read(const Value& v) {
        Record r(v, "session.json");
        session::SessionMetadata m;
        m.client_token = r.required<std::string>("clientToken");
        m.profile_id = r.required<std::string>("profileId");
        m.profile_name = r.required<std::string>("profileName");
        m.access_token_expires_at = r.required<std::string>("accessTokenExpiresAt");
        m.refresh_token_expires_at = r.required<std::string>("refreshTokenExpiresAt");
        return r.finish(std::move(m));
    }
};

}  // namespace qm::json

namespace qm::session {

namespace fs = std::filesystem;

namespace {

// Only the message survives the conversion. A caller that needs the kind of the credential error,
// as clear does for NoEntry, must look at it before converting.
SessionError keyring_error(const platform::CredentialError& e) { return {SessionError::Kind::Keyring, e.message}; }
SessionError io_error(std::string cause) { return {SessionError::Kind::Io, std::move(cause)}; }

Result<platform::CredentialEntry, platform::CredentialError> entry_of(std::string_view user) {
    return platform::CredentialEntry::open(std::string(kCredentialService), std::string(user));
}

// Whether the path names anything (a link counts as itself); a failure to tell other than "not there" is an error.
Result<bool, std::error_code> is_present(const fs::path& p) {
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    // A missing path can be reported through ec as well as through the type, so that one condition
    // is let through and answered as false below.
    if (ec && ec != std::errc::no_such_file_or_directory) return err(ec);
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

// Removes the file when it is there.
std::optional<SessionError> remove_if_present(const fs::path& p) {
    auto there = is_present(p);
    if (!there) return io_error(paths::to_utf8(p) + ": " + there.error().message());
    // Nothing to remove counts as success, so clearing twice or without a saved session is no
    // error.
    if (!*there) return std::nullopt;
    std::error_code ec;
    fs::remove(p, ec);
    if (ec) return io_error(paths::to_utf8(p) + ": " + ec.message());
    return std::nullopt;
}

}  // namespace

// Reports only whether the entry's handle can be made; the handle is dropped on return. The other
// operations make their own and do not depend on an earlier call of this one.
Result<Unit, platform::CredentialError> SystemKeyring::open(std::string_view user) {
    auto entry = entry_of(user);
    if (!entry) return err(std::move(entry).error());
    return ok();
}

Result<Unit, platform::CredentialError> SystemKeyring::set(std::string_view user, std::string_view secret) {
    auto entry = entry_of(user);
    if (!entry) return err(std::move(entry).error());
    return entry->set_secret(secret);
}

Result<std::string, platform::CredentialError> SystemKeyring::get(std::string_view user) {
    auto entry = entry_of(user);
    if (!entry) return err(std::move(entry).error());
    return entry->get_secret();
}

// An entry that is not there is passed on as an error; whether that matters is left to the caller.
Result<Unit, platform::CredentialError> SystemKeyring::remove(std::string_view user) {
    auto entry = entry_of(user);
    if (!entry) return err(std::move(entry).error());
    return entry->remove();
}

SessionFiles session_files(const config::DataFolders& folders) {
    SessionFiles files{folders.root / "session.json", std::nullopt};
    // Without a legacy folder this stays empty, which switches off both the import in load and the
    // legacy removal in clear.
    if (folders.legacy) files.legacy = folders.legacy->data_dir / "session.json";
    return files;
}

std::string encode_metadata(const SessionMetadata& m) {
    json::Ordered o = json::Ordered::object();
    o["clientToken"] = m.client_token;
    o["profileId"] = m.profile_id;
    o["profileName"] = m.profile_name;
    o["accessTokenExpiresAt"] = m.access_token_expires_at;
    o["refreshTokenExpiresAt"] = m.refresh_token_expires_at;
    return json::pretty(o);
}

// The file comes last because load goes by its presence: if a token is refused at a first sign-in,
// with no legacy file either, the next load finds no session instead of metadata without its
// token.
Result<Unit, SessionError> SessionStore::save(const SignInAnswer& answer) const {
    const SessionFiles& files = files_;
    Keyring& keyring = *keyring_;
    // The pairs hold views into the answer, which outlives the loop, so the secrets are not copied
    // here.
    for (auto [user, secret] : {std::pair{kAccessTokenUser, std::string_view(answer.access_token)},
                                std::pair{kRefreshTokenUser, std::string_view(answer.refresh_token)}}) {
        if (auto r = keyring.open(user); !r) return err(keyring_error(r.error()));
        if (auto r = keyring.set(user, secret); !r) return err(keyring_error(r.error()));
    }
    SessionMetadata metadata{answer.client_token, answer.profile_id, answer.profile_name,
                             answer.access_token_expires_at, answer.refresh_token_expires_at};
    if (auto r = config::create_parent_dirs(files.session); !r) return err(io_error(r.error().text()));
    std::string bytes;
    // The encoder reports failure by throwing; it is caught here so that callers get a
    // SessionError. By this point both tokens are already stored.
    try {
        bytes = encode_metadata(metadata);
    } catch (const std::exception& e) {
        return err(SessionError{SessionError::Kind::Json, e.what()});
    }
    if (auto r = config::write_file(files.session, bytes); !r) return err(io_error(r.error().text()));
    return ok();
}

Result<std::optional<StoredSession>, SessionError> SessionStore::load() const {
    const SessionFiles& files = files_;
    Keyring& keyring = *keyring_;
    std::error_code ec;
    (void)fs::status(files.session, ec);
    // Once "session.json" is in place this branch is skipped, so the older legacy file cannot
    // replace a newer session.
    if (ec && files.legacy) {
        // First start after the move of the data folder: bring the earlier session over (the legacy file stays).
        // A failed import reads as no session.
        if (fs::is_regular_file(*files.legacy, ec)) {
            (void)config::create_parent_dirs(files.session);
            // The copy takes the earlier file's access; opening it as a private file narrows that to the user's
            // alone.
            if (!platform::copy_file_over(*files.legacy, files.session))
                if (std::FILE* f = platform::open_private_file(files.session, true)) std::fclose(f);
        }
    }
    // Asked again because the import may just have created the file. A check that fails also gives
    // false and reads as no session.
    if (!fs::exists(files.session, ec)) return std::optional<StoredSession>();

    auto text = config::read_text_file(files.session);
    if (!text) return err(io_error(text.error().text()));
    auto metadata = json::read<SessionMetadata>(*text);
    if (!metadata) return err(SessionError{SessionError::Kind::Json, metadata.error().text()});

    // From here on a session is known to exist, so a refresh token that cannot be read is a
    // Keyring error and not an empty result.
    if (auto r = keyring.open(kRefreshTokenUser); !r) return err(keyring_error(r.error()));
    auto refresh = keyring.get(kRefreshTokenUser);
    if (!refresh) return err(keyring_error(refresh.error()));
    return std::optional<StoredSession>(StoredSession{std::move(*metadata), std::move(*refresh)});
}

Result<Unit, SessionError> SessionStore::clear() const {
    const SessionFiles& files = files_;
    Keyring& keyring = *keyring_;
    std::optional<SessionError> first;
    // Keeps the first error and drops later ones. If the access token and the file both fail, the
    // caller sees the Keyring error.
    auto note = [&](std::optional<SessionError> e) {
        if (e && !first) first = std::move(e);
    };
    // The tokens go first: a file that cannot be removed must not keep the player signed in.
    for (auto user : {kAccessTokenUser, kRefreshTokenUser}) {
        if (auto r = keyring.open(user); !r) {
            note(keyring_error(r.error()));
            // Without a handle there is nothing to remove for this user, but the other token and
            // the files still get their turn.
            continue;
        }
        auto r = keyring.remove(user);
        // A missing entry is already the wanted state, for instance after a save that stopped
        // between the two tokens.
        if (!r && r.error().kind != platform::CredentialError::Kind::NoEntry) note(keyring_error(r.error()));
    }
    note(remove_if_present(files.session));
    // Without this, the next load would import the legacy file and bring the cleared session back.
    if (files.legacy) note(remove_if_present(*files.legacy));
    if (first) return err(std::move(*first));
    return ok();
}

}  // namespace qm::session
