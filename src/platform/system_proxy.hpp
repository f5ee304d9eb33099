// The proxy that the user set for the whole system, for the launcher's HTTP requests. On Windows that is the
// proxy of the Internet settings (what WinHTTP reads for the current user); on Linux the system's setting is the
// environment (`https_proxy`, `no_proxy` and their kin), which libcurl reads by itself, so nothing is given here.
#pragma once

#include <optional>
#include <string>

namespace qm::platform {

struct SystemProxy {
    std::string proxy;     // "host:port" or a URL, as libcurl's CURLOPT_PROXY takes it
    std::string no_proxy;  // hosts that go direct, comma-separated (CURLOPT_NOPROXY); may be empty
    bool operator==(const SystemProxy&) const = default;
};

// The proxy for https requests (the one for http where the system names one per scheme and none for https),
// or nothing when the system sets none. Automatic detection and configuration scripts are not followed.
std::optional<SystemProxy> system_proxy();

// The Windows form of the setting, in libcurl's terms: `proxy` is "host:port", or a list "http=host:port;
// https=host:port" per scheme; `bypass` lists hosts separated by ";" or spaces, where "<local>" (names without
// a dot) has no libcurl counterpart and is left out. Exposed for tests.
std::optional<SystemProxy> proxy_from_settings(const std::string& proxy, const std::string& bypass);

}  // namespace qm::platform
