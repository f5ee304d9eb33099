// The object-store settings of a launch and the download addresses of the launcher.
// The storage credentials live only in memory for the launch that fetched them: they are never logged, shown
// or written, and the debug form of the record below hides them.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm::api {

// The authlib-injector key when the settings name none, and the region when they give none.
inline constexpr std::string_view kDefaultAuthlibInjectorPath = "launcher/authlib/authlib-injector.jar";
inline constexpr std::string_view kDefaultS3Region = "us-east-1";

struct StorageConfig {
    std::string s3_url;
    std::optional<std::string> s3_region;
    std::optional<std::string> s3_bucket;
    bool download_auth_required = false;
    std::string download_auth_username;
    std::string download_auth_password;
    std::optional<std::string> access_key;
    std::optional<std::string> secret_key;
    std::optional<std::string> authlib_injector_path;
    std::optional<std::string> authlib_injector_url;

    // The key pair that signs object-store requests (access key id, secret), each trimmed: "accessKey" unless
    // blank, else "downloadAuthUsername"; "secretKey" unless blank, else "downloadAuthPassword". Nothing when
    // either has no non-blank source. The views point into this record.
    std::optional<std::pair<std::string_view, std::string_view>> s3_credentials() const;

    bool operator==(const StorageConfig&) const = default;
};

// The debug form, with every credential replaced by "<hidden>".
std::ostream& operator<<(std::ostream& os, const StorageConfig& c);

struct LauncherDownloads {
    std::string windows_url;
    std::string linux_url;
    std::string macos_url;

    bool operator==(const LauncherDownloads&) const = default;
};

}  // namespace qm::api
