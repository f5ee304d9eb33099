#include "support/s3_peer.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "common/text.hpp"

namespace qm::test {
namespace {

// The store announces itself once it holds every seeded object, which takes minutes for a large seed on a
// loaded machine. A process that fails ends, and that is seen at once: the long limit costs nothing.
constexpr auto kStartTimeout = std::chrono::minutes(5);

// The port printed as "<word> <port>" on standard output, once it is there; 0 when the process ended or the
// time ran out first.
int announced_port(Process& p, const std::string& word) {
    const std::regex announcement(word + " ([0-9]+)");
    std::smatch m;
    auto found = [&] {
        const std::string out = p.out();
        return std::regex_search(out, m, announcement) ? std::stoi(m[1]) : 0;
    };
    int port = 0;
    eventually([&] { return (port = found()) != 0 || !p.running(); }, kStartTimeout);
    return port ? port : found();
}

}  // namespace

S3Peer::S3Peer(Options options) : options_(std::move(options)) {
    const fs::path peers = fs::path(QM_SOURCE_DIR) / "tests" / "peers";
    if (!fs::exists(peers / "node_modules" / "@20minutes" / "s3rver")) {
        failure_ = "tests/peers/node_modules lacks @20minutes/s3rver: run scripts/setup";
        return;
    }
    const fs::path store = options_.directory ? *options_.directory : dir_ / "store";
    fs::path seeded = store;
    seeded += ".seeded";
    const bool seed_it = !options_.directory || !fs::exists(seeded);
    if (seed_it) {
        std::error_code ec;
        fs::remove_all(store, ec);  // a store whose seeding did not finish starts again
        nlohmann::json seed = nlohmann::json::array();
        for (const auto& o : options_.objects) {
            seed.push_back({{"key", o.key},
                            {"hex", text::to_hex_lower(reinterpret_cast<const unsigned char*>(o.bytes.data()), o.bytes.size())}});
        }
        write_file(dir_ / "seed.json", seed.dump());
    }

    store_ = std::make_unique<Process>(Process::Options{
        {"node", peer_path(peers / "s3rver.js")},
        {{"S3RVER_PORT", "0"},
         {"S3RVER_DIR", peer_path(store)},
         {"S3RVER_BUCKET", options_.bucket},
         {"S3RVER_ACCESS_KEY", options_.access_key},
         {"S3RVER_SECRET_KEY", options_.secret_key},
         {"S3RVER_SEED", seed_it ? std::optional<std::string>(peer_path(dir_ / "seed.json")) : std::nullopt},
         // s3rver's continuation tokens use DES, which OpenSSL 3 keeps in its legacy provider (Node 18 and 20).
         {"NODE_OPTIONS", "--openssl-legacy-provider"}},
        peers, false, 9, true});
    if (!(store_port_ = announced_port(*store_, "listening"))) {
        failure_ = std::string("s3rver did not start") + (store_->running() ? " in time" : "") + ": " + store_->err();
        return;
    }

    if (options_.directory && seed_it) write_file(seeded, "");

    front_ = std::make_unique<Process>(Process::Options{
        // Debian's interpreter: it has python3-botocore, another python3 on PATH may not.
        {"/usr/bin/python3", peer_path(peers / "s3_strict_front.py")},
        {{"UPSTREAM_PORT", std::to_string(store_port_)},
         {"S3_BUCKET", options_.bucket},
         {"S3_ACCESS_KEY", options_.access_key},
         {"S3_SECRET_KEY", options_.secret_key},
         {"S3_REGION", options_.region},
         {"S3_ALSO_SIGNED", fmt::format("{}", fmt::join(options_.also_signed, ","))}},
        peers, false, 9, true});
    if (!(front_port_ = announced_port(*front_, "ready"))) {
        failure_ = std::string("the strict front did not start") + (front_->running() ? " in time" : "") + ": " + front_->err();
        return;
    }
}

S3Peer::~S3Peer() = default;

std::string S3Peer::base_url() const { return "http://127.0.0.1:" + std::to_string(front_port_) + "/" + options_.bucket; }

std::vector<int> S3Peer::pids() const {
    std::vector<int> pids;
    for (const auto* p : {store_.get(), front_.get()})
        if (p) pids.push_back(p->pid());
    return pids;
}

std::string S3Peer::direct_url() const {
    return "http://127.0.0.1:" + std::to_string(store_port_) + "/" + options_.bucket;
}

}  // namespace qm::test
