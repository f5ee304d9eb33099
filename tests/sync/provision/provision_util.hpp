// Helpers of the provisioning tests: a real agent jar and a real Java runtime made with the installed JDK, the
// object-store peer per test suite, and file stamps that tell whether a file was replaced.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/http.hpp"
#include "support/java_tools.hpp"
#include "support/s3_peer.hpp"
#include "support/support.hpp"
#include "sync/s3_sign.hpp"

namespace qm::test {

// The files of a minimal runtime (java.base only) made by jlink from the installed JDK 17, as (relative path,
// bytes), made once per process. Files that must run are not marked: the store keeps no mode bits.
const std::vector<S3Peer::Object>& jlink_runtime_files();

// A file's modification time pushed into the past, to see later whether it was rewritten.
void age_file(const std::filesystem::path& p);
bool is_aged(const std::filesystem::path& p);

// One store per test suite (each test runs in a process of its own under ctest); `Seed` fills it.
template <std::vector<S3Peer::Object> (*Seed)()>
class StoreSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        S3Peer::Options options;
        options.objects = Seed();
        peer_ = std::make_unique<S3Peer>(options);
    }
    static void TearDownTestSuite() { peer_.reset(); }
    void SetUp() override { ASSERT_EQ(peer_->failure(), ""); }

    static sync::S3Auth auth() {
        const auto& o = peer_->options();
        return {o.access_key, o.secret_key, o.region};
    }

    static inline std::unique_ptr<S3Peer> peer_;
    TempDir dir_;
};

// A URL on loopback where nothing listens.
std::string dead_store_url();

}  // namespace qm::test
