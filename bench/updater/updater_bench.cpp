// One self-update against the local HTTPS back end (tests/peers/https_server.py), figure by figure:
//   - the check (HEAD plus the MD5 of a 40 MB "running executable") beside `md5sum` on the same file;
//   - the download of a 40 MB candidate in MB/s beside `curl` fetching the same address from the same server,
//     and the peak resident memory of the download for 40 MB and 160 MB;
//   - the health check of the real new build: median and worst of repeated runs.
// Usage: qm_updater_bench [runs]   (runs of each timed step, default 5; the health check runs 4 times as often)
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "common/md5.hpp"
#include "support/https_server.hpp"
#include "support/peak_memory.hpp"
#include "support/support.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/healthcheck.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qm::test::HttpsServer;
using qm::test::Route;

constexpr std::uint64_t kMB = 1'000'000;

void make_file(const fs::path& p, std::uint64_t bytes) {
    std::mt19937_64 gen(7);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(p, std::ios::binary);
    for (std::uint64_t written = 0; written < bytes;) {
        for (auto& v : block) v = gen();
        auto n = std::min<std::uint64_t>(bytes - written, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}


Route file_route(const std::string& path, const fs::path& file, const std::string& md5) {
    Route r;
    r.path = path;
    r.prefix = true;
    r.headers = {{"ETag", "\"" + md5 + "\""}};
    r.body_file = file;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qm::test::TempDir dir;
    const fs::path small = dir / "quillmarsh-launcher-40", large = dir / "quillmarsh-launcher-160";
    make_file(small, 40 * kMB);
    make_file(large, 160 * kMB);
    const std::string small_md5 = *qm::calculate_file_md5(small);
    const std::string large_md5 = *qm::calculate_file_md5(large);

    HttpsServer server;
    server.set_routes({file_route("/small", small, small_md5), file_route("/large", large, large_md5)});
    auto general = *qm::http::Client::create(qm::api::api_client_settings());
    auto download = *qm::http::Client::create(qm::api::download_client_settings());

    // The check: the running executable's MD5 (a 40 MB file) and the HEAD for a published file that differs,
    // beside md5sum alone on the same file.
    std::vector<double> check_s, md5sum_s;
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        auto found = qm::updater::check_for_update(general, server.url("/large"), small);
        check_s.push_back(seconds_since(t));
        if (!found || !*found) return fmt::print(stderr, "the check found no update\n"), 1;
        t = Clock::now();
        if (std::system(fmt::format("md5sum '{}' > /dev/null", small.string()).c_str()) != 0) return 1;
        md5sum_s.push_back(seconds_since(t));
    }
    fmt::print("check (HEAD + MD5 of 40 MB): median {:.3f} s; md5sum on the same file: median {:.3f} s; ratio {:.2f}\n",
               median(check_s), median(md5sum_s), median(check_s) / median(md5sum_s));

    // The download beside curl, the same address from the same server.
    const fs::path candidate = dir / "quillmarsh-launcher.new";
    std::vector<double> ours_mbs, curl_mbs;
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        auto done = qm::updater::download_update_file(
            download, {server.url("/small"), small_md5, 40 * kMB}, candidate, [](float) {});
        if (!done) return fmt::print(stderr, "download failed: {}\n", done.error().text()), 1;
        ours_mbs.push_back(40.0 / seconds_since(t));
        t = Clock::now();
        auto curl = fmt::format("curl -sf -o '{}' '{}'", (dir / "curl.out").string(), server.url("/small"));
        if (std::system(curl.c_str()) != 0) return fmt::print(stderr, "curl failed\n"), 1;
        curl_mbs.push_back(40.0 / seconds_since(t));
    }
    fmt::print("download of 40 MB: median {:.1f} MB/s; curl: median {:.1f} MB/s; ratio {:.2f}\n", median(ours_mbs),
               median(curl_mbs), median(ours_mbs) / median(curl_mbs));

    for (auto [name, size, md5] : {std::tuple{"/small", 40, small_md5}, std::tuple{"/large", 160, large_md5}}) {
        qm::test::reset_peak_rss();
        const double before = qm::test::peak_rss_mb();
        auto done = qm::updater::download_update_file(
            download, {server.url(name), md5, static_cast<std::uint64_t>(size) * kMB}, candidate, [](float) {});
        if (!done) return 1;
        fmt::print("download of {} MB: peak RSS {:.1f} MB ({:+.1f} MB over the resident set before it)\n", size,
                   qm::test::peak_rss_mb(), qm::test::peak_rss_mb() - before);
    }

    // The health check of the real new build.
    std::vector<double> health_s;
    const fs::path new_build = dir / "new-build";
    fs::copy_file(QM_NEW_BUILD_EXE, new_build);
    const std::string new_md5 = *qm::calculate_file_md5(new_build);
    for (int i = 0; i < runs * 4; ++i) {
        auto t = Clock::now();
        if (!qm::updater::smoke_test_binary(new_build, new_md5)) return fmt::print(stderr, "health check failed\n"), 1;
        health_s.push_back(seconds_since(t));
    }
    fmt::print("health check of the new build ({} runs): median {:.3f} s, worst {:.3f} s (limit 15 s, goal < 0.75 s)\n",
               health_s.size(), median(health_s), *std::max_element(health_s.begin(), health_s.end()));
    return 0;
}
