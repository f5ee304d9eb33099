// The Credential Manager. An entry is the generic credential whose target name is "<user>.<service>" and whose
// user name is the entry's user; the secret is the credential's blob, kept as the bytes given, so any token
// survives unchanged. The credential stays with the user's profile on this machine (not roamed).
#include "platform/credential_store.hpp"

#include "platform/win32/win32_support.hpp"

#include <wincred.h>

namespace qm::platform {

namespace {

using win32::widen;

// Writing, reading and deleting all build the name here, so they reach the same credential.
std::wstring target_name(const std::string& service, const std::string& user) { return widen(user + "." + service); }

// Call this directly after the failed system call, before another one can replace the last error.
CredentialError failure(std::string_view what) {
    return CredentialError{CredentialError::Kind::Failed, std::string(what) + ": " + win32::last_error_text()};
}

}  // namespace

// Checks the names without touching the store, so an entry can be opened before any secret exists
// for it.
Result<CredentialEntry, CredentialError> CredentialEntry::open(std::string service, std::string user) {
    // The system functions take zero-terminated names, so an embedded zero would cut the name
    // short and different entries could meet in one credential.
    auto bad = [](const std::string& s) { return s.empty() || s.find('\0') != std::string::npos; };
    if (bad(service) || bad(user))
        return err(CredentialError{CredentialError::Kind::Failed, "credential entry needs a service and a user name"});
    // The system's limits on a generic credential's names.
    if (widen(user + "." + service).size() > CRED_MAX_GENERIC_TARGET_NAME_LENGTH ||
        widen(user).size() > CRED_MAX_USERNAME_LENGTH)
        return err(CredentialError{CredentialError::Kind::Failed, "credential entry name is too long"});
    return CredentialEntry(std::move(service), std::move(user));
}

// CredWriteW replaces a credential of the same target name and type, so a second call overwrites
// the first secret.
Result<Unit, CredentialError> CredentialEntry::set_secret(std::string_view secret) const {
    if (secret.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE)
        return err(CredentialError{CredentialError::Kind::Failed, "the secret is too long for the credential store"});
    // Both strings must outlive the CredWriteW call, because the structure only points into them.
    std::wstring target = target_name(service_, user_);
    std::wstring user = widen(user_);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    // The const is cast away to fit the structure's field; CredWriteW only reads the blob. Its
    // length is passed separately, so the secret needs no terminating zero.
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!::CredWriteW(&credential, 0)) return err(failure("credential store refused the secret"));
    return ok();
}

Result<std::string, CredentialError> CredentialEntry::get_secret() const {
    const std::wstring target = target_name(service_, user_);
    PCREDENTIALW credential = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        // A missing credential gets its own kind, so that callers can tell "nothing stored" from a
        // store that failed.
        if (::GetLastError() == ERROR_NOT_FOUND)
            return err(CredentialError{CredentialError::Kind::NoEntry, "no secret stored for " + user_});
        return err(failure("credential store lookup failed"));
    }
    // Copying by size keeps zero bytes inside the secret. The system's buffer is wiped before it
    // is freed, so the secret does not linger in released memory.
    std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
    return secret;
}

Result<Unit, CredentialError> CredentialEntry::remove() const {
    const std::wstring target = target_name(service_, user_);
    if (!::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        // Removing what is not there answers NoEntry rather than success, and a caller that only
        // wants it gone has to accept both.
        if (::GetLastError() == ERROR_NOT_FOUND)
            return err(CredentialError{CredentialError::Kind::NoEntry, "no secret stored for " + user_});
        return err(failure("credential store deletion failed"));
    }
    return ok();
}

}  // namespace qm::platform
