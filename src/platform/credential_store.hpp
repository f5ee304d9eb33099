// The operating system's credential store (the Secret Service on Linux, the Credential Manager on Windows).
// Secrets live only there: when no store can be reached every operation fails, and nothing is ever kept in
// clear text instead.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qm::platform {

struct CredentialError {
    enum class Kind {
        NoEntry,  // nothing is stored under the entry
        Failed,   // the store refused the name or the operation, or cannot be reached
    };
    Kind kind = Kind::Failed;
    std::string message;  // for the log; never holds a secret
};

// One entry of the store, named by a service and a user name.
class CredentialEntry {
public:
    // Fails when the name cannot address an entry (an empty or NUL-holding service or user name).
    static Result<CredentialEntry, CredentialError> open(std::string service, std::string user);

    // Stores the secret, replacing any earlier one.
    Result<Unit, CredentialError> set_secret(std::string_view secret) const;
    // The stored secret; `NoEntry` when there is none.
    Result<std::string, CredentialError> get_secret() const;
    // Removes the entry; `NoEntry` when there was none.
    Result<Unit, CredentialError> remove() const;

    const std::string& service() const { return service_; }
    const std::string& user() const { return user_; }

private:
    CredentialEntry(std::string service, std::string user) : service_(std::move(service)), user_(std::move(user)) {}
    std::string service_;
    std::string user_;
};

}  // namespace qm::platform
