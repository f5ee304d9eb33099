// The Secret Service through libsecret. An entry is the item whose attributes "service" and "account" are the
// entry's names, in the default collection; the secret is stored as bytes, so any token survives unchanged.
#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace qm::platform {

namespace {

// The one schema that storing, lookup and removal share. With SECRET_SCHEMA_NONE the schema's name
// is matched along with the attributes, so changing the name or an attribute would leave secrets
// stored earlier unfound. The row with the null name ends the list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "com.quillmarsh.launcher.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &s;
}

using Attributes = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

Attributes attributes(const std::string& service, const std::string& user) {
    // No free functions are given, so dropping the table leaves the strings alone. Callers must
    // pass strings that outlive it, as the members of an entry do, and not temporaries.
    Attributes a(g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref);
    // The table borrows the strings, which outlive every call below.
    g_hash_table_insert(a.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(a.get(), const_cast<char*>("account"), const_cast<char*>(user.c_str()));
    return a;
}

// Takes ownership of the error and frees it, so a caller must not touch it afterwards. Without an
// error the message is just `what`.
CredentialError failure(GError* error, std::string_view what) {
    std::string message(what);
    if (error) {
        message += ": ";
        message += error->message;
        g_error_free(error);
    }
    return CredentialError{CredentialError::Kind::Failed, std::move(message)};
}

}  // namespace

Result<CredentialEntry, CredentialError> CredentialEntry::open(std::string service, std::string user) {
    // The names reach libsecret as C strings, which end at the first NUL: "ab\0c" would address
    // the same entry as "ab".
    auto bad = [](const std::string& s) { return s.empty() || s.find('\0') != std::string::npos; };
    if (bad(service) || bad(user))
        return err(CredentialError{CredentialError::Kind::Failed, "credential entry needs a service and a user name"});
    return CredentialEntry(std::move(service), std::move(user));
}

Result<Unit, CredentialError> CredentialEntry::set_secret(std::string_view secret) const {
    auto attrs = attributes(service_, user_);
    // The length is passed explicitly, so a NUL inside the secret does not cut it short. The value
    // holds its own copy.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    // The label is for people looking through their keyring; lookups go by the attributes alone.
    std::string label = "QuillMarsh Launcher: " + user_;
    GError* error = nullptr;
    gboolean stored = secret_password_storev_binary_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                         label.c_str(), value, nullptr, &error);
    // Released before the result is checked, so that neither return leaks it.
    secret_value_unref(value);
    if (!stored) return err(failure(error, "credential store refused the secret"));
    return ok();
}

Result<std::string, CredentialError> CredentialEntry::get_secret() const {
    auto attrs = attributes(service_, user_);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(schema(), attrs.get(), nullptr, &error);
    // A null value comes back both for a failure and for a missing entry, so the error has to be
    // looked at first.
    if (error) return err(failure(error, "credential store lookup failed"));
    if (!value) return err(CredentialError{CredentialError::Kind::NoEntry, "no secret stored for " + user_});
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Copied by length before the unref, which may free the bytes.
    std::string secret(bytes, length);
    secret_value_unref(value);
    return secret;
}

Result<Unit, CredentialError> CredentialEntry::remove() const {
    auto attrs = attributes(service_, user_);
    GError* error = nullptr;
    gboolean removed = secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
    // As in get_secret, the error separates a failed call from one that found nothing to remove.
    if (error) return err(failure(error, "credential store deletion failed"));
    if (!removed) return err(CredentialError{CredentialError::Kind::NoEntry, "no secret stored for " + user_});
    return ok();
}

}  // namespace qm::platform
