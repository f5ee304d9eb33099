// The update check task against the local HTTPS back end: the launcher-downloads answer names the files, and
// only this system's address is ever fetched.
#include <gtest/gtest.h>

#include <ostream>

#include "app/runtime/jobs/update_tasks.hpp"
#include "support/https_server.hpp"

namespace qm::app {
namespace {

using test::HttpsServer;
using test::Route;

// The addresses go into the JSON text as they are, without escaping, so a caller writes them in
// JSON's own form: a backslash followed by n in the argument becomes a line feed once the answer
// is parsed.
std::string downloads_answer(std::string_view windows_url, std::string_view linux_url) {
    return std::string(R"({"code":200,"message":"ok","data":{"windowsUrl":")") + std::string(windows_url) +
           R"(","linuxUrl":")" + std::string(linux_url) + R"("}})";
}

// With prefix set, one route for "/dl/" answers for both the Windows and the Linux file, so a
// request for the wrong one would get a normal answer and has to be caught by counting requests.
// The ETag value carries its own double quotes, as HTTP writes it, while the task has to give the
// MD5 without them.
Route file_head(std::string path) {
    Route r;
    r.method = "HEAD";
    r.path = std::move(path);
    r.prefix = true;
    r.headers = {{"ETag", "\"900150983cd24fb0d6963f7d28e17f72\""}, {"Content-Length", "41000000"}};
    return r;
}

// Compares the whole path, so "/dl/" alone does not count the files below it. Each comparison adds
// 0 or 1.
std::size_t requests_for(const HttpsServer& server, std::string_view path) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
}

// The Linux address arrives with two spaces before it and a line feed after it, and the address in
// the result must have neither.
TEST(UpdateCheckTask, FetchesTheLinuxBuildAndNeverTheWindowsOne) {
    HttpsServer server;
    server.set_routes({Route::answer("GET", "/catalog/launcher-downloads", 200,
                                     downloads_answer(server.url("/dl/launcher.exe"),
                                                      "  " + server.url("/dl/quillmarsh-launcher") + "\\n")),
                       file_head("/dl/")});
    auto found = update_check_task(server.base_url());
    ASSERT_TRUE(found) << found.error();
    // The result has two layers: the outer one tells whether the check itself worked, the inner
    // one whether there is an update. Both must hold before the double dereference below.
    ASSERT_TRUE(*found);
    // The MD5 and the size come from the HEAD answer's ETag and Content-Length, as the
    // launcher-downloads answer carries addresses only.
    EXPECT_EQ(**found, (UpdateInfo{server.url("/dl/quillmarsh-launcher"), "900150983cd24fb0d6963f7d28e17f72", 41'000'000}));
    EXPECT_EQ(requests_for(server, "/dl/quillmarsh-launcher"), 1u);
    EXPECT_EQ(requests_for(server, "/dl/launcher.exe"), 0u);
}

struct NoUpdateCase {
    const char* name;
    const char* linux_url;  // "{}" stands for the server's base address
};
void PrintTo(const NoUpdateCase& c, std::ostream* os) { *os << c.name; }

class UpdateCheckWithoutUpdate : public testing::TestWithParam<NoUpdateCase> {};

// No usable Linux address is not an error: the outer result holds and the inner one is empty. The
// Windows address in the answer is a working one each time, so falling back to it would show up as
// a request under /dl/.
TEST_P(UpdateCheckWithoutUpdate, AsksNoDownloadServer) {
    HttpsServer server;
    std::string linux_url = GetParam().linux_url;
    if (auto at = linux_url.find("{}"); at != std::string::npos) linux_url.replace(at, 2, server.base_url());
    server.set_routes({Route::answer("GET", "/catalog/launcher-downloads", 200,
                                     downloads_answer(server.url("/dl/launcher.exe"), linux_url)),
                       file_head("/dl/")});
    auto found = update_check_task(server.base_url());
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found);
    for (const auto& r : server.requests()) EXPECT_EQ(r.path, "/catalog/launcher-downloads") << r.target;
}

INSTANTIATE_TEST_SUITE_P(Addresses, UpdateCheckWithoutUpdate,
                         testing::Values(NoUpdateCase{"empty", ""}, NoUpdateCase{"only_blanks", "   "},
                                         NoUpdateCase{"plain_http_to_another_host",
                                                      "http://updates.quillmarsh.invalid/dl/quillmarsh-launcher"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the presence of a text is checked, not its wording.
TEST(UpdateCheckTask, ABackEndThatFailsGivesItsText) {
    HttpsServer server;
    server.set_routes({Route::answer("GET", "/catalog/launcher-downloads", 500, "{}")});
    auto found = update_check_task(server.base_url());
    ASSERT_FALSE(found);
    EXPECT_FALSE(found.error().empty());
}

}  // namespace
}  // namespace qm::app
