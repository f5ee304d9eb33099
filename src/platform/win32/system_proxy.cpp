#include "platform/system_proxy.hpp"

#include <windows.h>
#include <winhttp.h>

#include "platform/win32/win32_support.hpp"

namespace qm::platform {

// The Internet settings' proxy of the current user, as WinHTTP gives it (the system reads its own settings;
// we read no registry value). The strings are the system's to allocate and ours to free.
std::optional<SystemProxy> system_proxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
    const std::string proxy = config.lpszProxy ? win32::narrow(config.lpszProxy) : std::string();
    const std::string bypass = config.lpszProxyBypass ? win32::narrow(config.lpszProxyBypass) : std::string();
    for (LPWSTR s : {config.lpszProxy, config.lpszProxyBypass, config.lpszAutoConfigUrl})
        if (s) ::GlobalFree(s);
    return proxy_from_settings(proxy, bypass);
}

}  // namespace qm::platform
