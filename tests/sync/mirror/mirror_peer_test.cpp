// The client file mirror against the real object store of the tests (s3rver behind the strict signature
// check) holding a generated build: a cold mirror, a second run that changes nothing, repairs, a consumer that
// does not read, and the agent jar of the next step surviving the clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "fake_build.hpp"
#include "runner/natives.hpp"
#include "support/s3_test_util.hpp"
#include "support/s3_peer.hpp"
#include "support/support.hpp"
#include "sync/client_mirror.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

Tree read_tree(const fs::path& dir) {
    Tree t;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) t[fs::relative(it->path(), dir).generic_string()] = test::read_file(it->path());
    return t;
}

std::map<std::string, fs::file_time_type> mtimes(const fs::path& dir) {
    std::map<std::string, fs::file_time_type> m;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) m[fs::relative(it->path(), dir).generic_string()] = it->last_write_time();
    return m;
}

// The paths where two trees differ ("" when they are equal), readable in a failure.
std::string tree_diff(const Tree& got, const Tree& want) {
    std::string out;
    for (const auto& [rel, bytes] : got) {
        auto w = want.find(rel);
        if (w == want.end()) out += "unexpected " + rel + "\n";
        else if (w->second != bytes) out += "differs " + rel + "\n";
    }
    for (const auto& [rel, bytes] : want)
        if (!got.count(rel)) out += "missing " + rel + "\n";
    return out;
}

class MirrorPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        build_ = std::make_unique<test::FakeBuild>(test::make_fake_build());
        test::S3Peer::Options options;
        options.objects = build_->objects;
        peer_ = std::make_unique<test::S3Peer>(options);
    }
    static void TearDownTestSuite() {
        peer_.reset();
        build_.reset();
    }
    void SetUp() override { ASSERT_EQ(peer_->failure(), ""); }

    // One mirror run; the reports that a reader draining the channel alongside it saw (or, with `paused`, the
    // reports left in the channel once the run has ended).
    std::vector<sync::SyncProgress> mirror(bool paused = false, Result<Unit, std::string>* outcome = nullptr) {
        const auto& o = peer_->options();
        auto [tx, rx] = Channel<sync::SyncProgress>::make(50);
        std::vector<sync::SyncProgress> seen;
        std::jthread reader;
        if (!paused)
            reader = std::jthread([&, r = std::move(rx)]() mutable {
                while (auto p = r.recv()) seen.push_back(*p);
            });
        auto result = sync::sync_client_files({o.access_key, o.secret_key, o.region}, client_, peer_->base_url(),
                                              build_->version, build_->slug, build_dir(), build_->manifest,
                                              build_->choices, std::move(tx), runner::ensure_natives_extracted);
        if (reader.joinable()) reader.join();
        if (paused)
            while (auto p = rx.try_recv()) seen.push_back(*p);
        if (outcome) *outcome = result;
        EXPECT_TRUE(result) << result.error();
        return seen;
    }

    fs::path build_dir() const { return dir_ / "clients" / build_->slug; }

    // What the build must look like, with the player's own files that must survive.
    Tree wanted(const Tree& extra = {}) const {
        Tree t = build_->tree;
        for (const auto& [rel, bytes] : extra) t[rel] = bytes;
        return t;
    }

    static inline std::unique_ptr<test::FakeBuild> build_;
    static inline std::unique_ptr<test::S3Peer> peer_;
    http::Client client_ = test::test_client();
    test::TempDir dir_;
};

TEST_F(MirrorPeer, ColdMirrorProducesExactlyTheBuildAndKeepsThePlayersFiles) {
    const Tree players = {{"saves/world/level.dat", "world"},
                          {"screenshots/a.png", "png"},
                          {"libraries/authlib-injector.jar", "agent from the last launch"}};
    for (const auto& [rel, bytes] : players) test::write_file(build_dir() / rel, bytes);
    for (const auto* stray : {"mods/cheat.jar", "config/user.cfg", "mods/opt-off.jar", "libraries/x/old.part",
                              "natives/stale.so"})
        test::write_file(build_dir() / stray, "stray");

    auto reports = mirror();

    EXPECT_EQ(tree_diff(read_tree(build_dir()), wanted(players)), "");
    ASSERT_FALSE(reports.empty());
    std::set<std::string> labels;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].total, build_->downloads);
        if (i > 0) {
            EXPECT_LT(reports[i - 1].done, reports[i].done);
        }
        labels.insert(reports[i].message);
    }
    EXPECT_LE(reports.back().done, build_->downloads);
    for (const auto& l : labels) EXPECT_TRUE(build_->tree.count(l)) << l;
}

TEST_F(MirrorPeer, SecondRunDownloadsNothingAndDeletesNothing) {
    mirror();
    auto before = mtimes(build_dir());
    auto tree = read_tree(build_dir());

    auto reports = mirror();

    EXPECT_TRUE(reports.empty());  // an empty plan reports nothing
    EXPECT_EQ(read_tree(build_dir()), tree);
    EXPECT_EQ(mtimes(build_dir()), before);
}

TEST_F(MirrorPeer, RepairsAChangedAMissingAndAnExtraFileAndLeavesANoOverwriteFile) {
    mirror();
    const std::string changed = "config/c10.cfg", missing = "libraries/org/lib0005/lib0005.jar";
    std::string bytes = test::read_file(build_dir() / changed);
    bytes[3] ^= 0x20;  // same size, other content: only the MD5 tells
    test::write_file(build_dir() / changed, bytes);
    fs::remove(build_dir() / missing);
    test::write_file(build_dir() / "mods/extra.jar", "extra");
    test::write_file(build_dir() / "scripts/extra.zs", "extra");
    test::write_file(build_dir() / "options.txt", "fov:110\n");

    auto reports = mirror();

    std::set<std::string> labels;
    for (const auto& r : reports) labels.insert(r.message);
    EXPECT_EQ(labels, (std::set<std::string>{changed, missing}));
    for (const auto& r : reports) EXPECT_EQ(r.total, 2u);
    EXPECT_EQ(tree_diff(read_tree(build_dir()), wanted({{"options.txt", "fov:110\n"}})), "");
}

TEST_F(MirrorPeer, APausedConsumerLosesReportsButNoFile) {
    auto reports = mirror(/*paused=*/true);

    EXPECT_EQ(tree_diff(read_tree(build_dir()), wanted()), "");
    ASSERT_EQ(reports.size(), 50u);  // the channel's capacity; the rest was dropped
    for (std::size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i].done, i + 1);
}

}  // namespace
}  // namespace qm
