// The object store of the tests: the s3rver package (tests/peers) on a loopback port with the test's bucket,
// credentials and objects, behind a strict signature check of our own (tests/peers/s3_strict_front.py, on
// Debian's python3-botocore) that refuses unsigned requests, another region and wrong signatures.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/support.hpp"

namespace qm::test {

class S3Peer {
public:
    struct Object {
        std::string key;
        std::string bytes;
    };
    struct Options {
        std::string bucket = "qm-test";
        std::string access_key = "QMTESTACCESSKEY";
        std::string secret_key = "qm-test-secret/+=key";
        std::string region = "eu-test-1";
        std::vector<Object> objects;
        // Further signed-header sets that the strict check accepts (benchmarks run other clients through it).
        std::vector<std::string> also_signed;
        // Keep the store in this folder rather than a temporary one. It is seeded with `objects` only when it is
        // new; a later start serves what the folder holds.
        std::optional<std::filesystem::path> directory;
    };

    explicit S3Peer(Options options);
    ~S3Peer();

    // Empty when both processes run; otherwise why they do not.
    const std::string& failure() const { return failure_; }
    const Options& options() const { return options_; }
    // The bucket through the strict check, "http://127.0.0.1:<port>/<bucket>".
    std::string base_url() const;
    // The bucket on s3rver itself, without the check in front.
    std::string direct_url() const;
    // The processes of the store and of its front (those that started).
    std::vector<int> pids() const;

private:
    Options options_;
    TempDir dir_;
    std::unique_ptr<Process> store_;
    std::unique_ptr<Process> front_;
    int store_port_ = 0;
    int front_port_ = 0;
    std::string failure_;
};

}  // namespace qm::test
