/*
 * Builds a minimal Java runtime with the installed jlink and keeps its files in memory for the
 * tests to seed and compare. The other helpers age files, so that a rewrite shows in the time
 * stamp, and form a store URL on a free local port.
 */
#include "provision_util.hpp"

#include <chrono>

#include "common/paths.hpp"

namespace qm::test {

namespace fs = std::filesystem;

const std::vector<S3Peer::Object>& jlink_runtime_files() {
    static const std::vector<S3Peer::Object> files = [] {
        // The folder can go when the lambda ends, because the bytes have been read into the vector
        // by then.
        TempDir dir;
        auto out = dir / "rt";
        auto made = run({jdk_tool("jlink").string(), "--add-modules", "java.base", "--output", out.string(),
                         "--strip-debug", "--no-header-files", "--no-man-pages", "--compress=2"});
        EXPECT_EQ(made.code, 0) << made.err;
        std::vector<S3Peer::Object> objects;
        for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file()) continue;
            objects.push_back({fs::relative(it->path(), out).generic_string(), read_file(it->path())});
        }
        return objects;
    }();
    return files;
}

void age_file(const fs::path& p) { fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(240)); }

bool is_aged(const fs::path& p) {
    return fs::last_write_time(p) < fs::file_time_type::clock::now() - std::chrono::hours(200);
}

std::string dead_store_url() { return "http://127.0.0.1:" + std::to_string(free_port()) + "/qm-test"; }

}  // namespace qm::test
