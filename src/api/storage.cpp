/*
 * Chooses the key pair that signs object-store requests and prints the settings record with its
 * credentials masked. The key pair is made of views into the record, so no secret is copied, and
 * the printer writes only whether each credential is there.
 */
#include "api/storage.hpp"

#include <ostream>

#include "common/text.hpp"

namespace qm::api {

namespace {

// An absent and a blank first text count alike. The result is a view into the arguments, so the
// strings passed in must outlive it.
std::optional<std::string_view> first_non_blank(const std::optional<std::string>& first, const std::string& second) {
    if (first) {
        auto t = text::trim(*first);
        if (!t.empty()) return t;
    }
    auto t = text::trim(second);
    if (!t.empty()) return t;
    return std::nullopt;
}

void optional_field(std::ostream& os, std::string_view name, const std::optional<std::string>& v) {
    os << ", " << name << ": ";
    if (v) os << '"' << *v << '"';
    else os << "none";
}

void hidden_field(std::ostream& os, std::string_view name, bool present) {
    os << ", " << name << ": " << (present ? "<hidden>" : "none");
}

}  // namespace

// Each half falls back by itself, so the pair can mix sources: access_key "AK", a blank secret_key
// and the password " pw " give ("AK", "pw").
std::optional<std::pair<std::string_view, std::string_view>> StorageConfig::s3_credentials() const {
    auto key = first_non_blank(access_key, download_auth_username);
    auto secret = first_non_blank(secret_key, download_auth_password);
    if (!key || !secret) return std::nullopt;
    return std::pair{*key, *secret};
}

std::ostream& operator<<(std::ostream& os, const StorageConfig& c) {
    os << "StorageConfig { s3_url: \"" << c.s3_url << '"';
    optional_field(os, "s3_region", c.s3_region);
    optional_field(os, "s3_bucket", c.s3_bucket);
    os << ", download_auth_required: " << (c.download_auth_required ? "true" : "false");
    // These two fields are plain strings with no absent state, so they print as "<hidden>" even
    // when empty.
    hidden_field(os, "download_auth_username", true);
    hidden_field(os, "download_auth_password", true);
    hidden_field(os, "access_key", c.access_key.has_value());
    hidden_field(os, "secret_key", c.secret_key.has_value());
    optional_field(os, "authlib_injector_path", c.authlib_injector_path);
    optional_field(os, "authlib_injector_url", c.authlib_injector_url);
    return os << " }";
}

}  // namespace qm::api
