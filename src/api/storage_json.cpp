/*
 * Builds the storage settings and the launcher's download addresses from JSON, reading key by key
 * through a Record whose finish call, made last, yields the Result.
 */
#include "api/storage_json.hpp"

namespace qm::json {

using std::string;

// The download user name and password are required even when downloadAuthRequired is false. This
// reader trims nothing: that and the fallback between credentials wait for s3_credentials.
Result<api::StorageConfig, Error> Decode<api::StorageConfig>::read(const Value& v) {
    Record r(v, "struct StorageConfig");
    api::StorageConfig x;
    x.s3_url = r.required<string>("s3Url");
    x.s3_region = r.optional<string>("s3Region");
    x.s3_bucket = r.optional<string>("s3Bucket");
    x.download_auth_required = r.required<bool>("downloadAuthRequired");
    x.download_auth_username = r.required<string>("downloadAuthUsername");
    x.download_auth_password = r.required<string>("downloadAuthPassword");
    x.access_key = r.optional<string>("accessKey");
    x.secret_key = r.optional<string>("secretKey");
    x.authlib_injector_path = r.optional<string>("authlibInjectorPath");
    x.authlib_injector_url = r.optional<string>("authlibInjectorUrl");
    return r.finish(std::move(x));
}

Result<api::LauncherDownloads, Error> Decode<api::LauncherDownloads>::read(const Value& v) {
    Record r(v, "struct LauncherDownloads");
    api::LauncherDownloads x;
    // A missing key takes the given default, since the record has no absent state for an address.
    x.windows_url = r.with_default<string>("windowsUrl", "");
    x.linux_url = r.with_default<string>("linuxUrl", "");
    x.macos_url = r.with_default<string>("macosUrl", "");
    return r.finish(std::move(x));
}

}  // namespace qm::json
