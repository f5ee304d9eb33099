// The system's proxy: its Windows form read into libcurl's terms, and the client's requests going through the
// proxy the system names (the Internet settings on Windows, the environment on Linux), loopback going direct.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "net/http.hpp"
#include "platform/system_proxy.hpp"
#include "support/env_guard.hpp"
#include "support/fault_server.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace qm {
namespace {

struct SettingsCase {
    const char* name;
    std::string proxy;
    std::string bypass;
    std::optional<platform::SystemProxy> expected;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
class ProxySettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ProxySettings, BecomeLibcurlsProxyAndItsExceptions) {
    EXPECT_EQ(platform::proxy_from_settings(GetParam().proxy, GetParam().bypass), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ProxySettings,
    ::testing::Values(
        SettingsCase{"none", "", "", std::nullopt},
        SettingsCase{"one_for_all", "proxy.corp:3128", "", platform::SystemProxy{"proxy.corp:3128", ""}},
        SettingsCase{"per_scheme_takes_https", "http=web:80;https=secure:443;ftp=files:21", "",
                     platform::SystemProxy{"secure:443", ""}},
        SettingsCase{"per_scheme_without_https_takes_http", "ftp=files:21; http=web:8080", "",
                     platform::SystemProxy{"web:8080", ""}},
        SettingsCase{"per_scheme_with_neither", "ftp=files:21;socks=s:1080", "", std::nullopt},
        SettingsCase{"bypass_list_without_local", "proxy.corp:3128", "*.corp.example; <local>;10.0.0.1 intranet",
                     platform::SystemProxy{"proxy.corp:3128", "*.corp.example,10.0.0.1,intranet"}}),
    [](const auto& info) { return std::string(info.param.name); });

#if defined(_WIN32)
// The current user's Internet settings with a proxy, put back as they were when the test ends. The system keeps
// them as one binary value: a header (its version 0x46, a counter, the flags "direct" and "proxy") and then the
// proxy, the bypass list and the configuration script, each as a length and its bytes.
class SystemProxySetting {
public:
    explicit SystemProxySetting(const std::string& proxy, const std::string& bypass) {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        DWORD size = 0;
        if (::RegQueryValueExW(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
            saved_ = std::string(size, '\0');
            ::RegQueryValueExW(key_, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(saved_->data()), &size);
        }
        std::string blob;
        auto word = [&](DWORD v) { blob.append(reinterpret_cast<const char*>(&v), sizeof v); };
        auto text = [&](const std::string& s) {
            word(static_cast<DWORD>(s.size()));
            blob += s;
        };
        word(0x46);
        word(1);
        word(0x1 | 0x2);
        text(proxy);
        text(bypass);
        text("");
        word(0);
        ::RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                         static_cast<DWORD>(blob.size()));
    }
    ~SystemProxySetting() {
        if (saved_)
            ::RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(saved_->data()),
                             static_cast<DWORD>(saved_->size()));
        else
            ::RegDeleteValueW(key_, kValue);
        ::RegCloseKey(key_);
    }
    SystemProxySetting(const SystemProxySetting&) = delete;
    SystemProxySetting& operator=(const SystemProxySetting&) = delete;

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
    HKEY key_ = nullptr;
    std::optional<std::string> saved_;
};
#endif

// The proxy answers every request itself; what it was asked shows whether a request came through it (a proxy
// is sent the whole address) or straight to it (only the path).
TEST(SystemProxy, TheClientsRequestsGoThroughIt) {
    test::FaultServer proxy([](const test::RecordedRequest&, std::size_t) {
        return test::FaultReply{.status = 200, .body = "answered"};
    });
    const std::string address = proxy.url().substr(std::string("http://").size());
    test::EnvGuard env({{"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt}, {"all_proxy", std::nullopt},
                        {"ALL_PROXY", std::nullopt}, {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt},
#if defined(_WIN32)
                        {"http_proxy", std::nullopt}});
    SystemProxySetting setting(address, "<local>");
    EXPECT_EQ(platform::system_proxy(), (platform::SystemProxy{address, ""}));
#else
                        {"http_proxy", "http://" + address}});
#endif
    auto client = http::Client::create({});
    ASSERT_TRUE(client) << client.error().text;
    http::Request request;
    request.url = "http://updates.quillmarsh.invalid/launcher/latest";
    auto answer = client->send(request);
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->body, "answered");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, "http://updates.quillmarsh.invalid/launcher/latest");
#if defined(_WIN32)
    // Loopback goes direct, as the system's own HTTP stack has it.
    request.url = proxy.url() + "/direct";
    answer = client->send(request);
    ASSERT_TRUE(answer) << answer.error().text;
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests()[1].target, "/direct");
#endif
}

}  // namespace
}  // namespace qm
