// The demo network: three servers of our own with their builds in the object store, news with pictures, and a
// back end that answers every call of the launcher, all made by this program and kept in the demo folder.
//
// Layout of the folder it keeps (`network_dir`):
//   stamp            what the network was made from; a different stamp makes it again
//   store/           the object store's files (seeded once, then served as they are)
//   pictures/*.png   the heroes, the news pictures and the player's head, drawn by `draw_pictures`
// Everything the back end says is made afresh at each start from the tables in network.cpp, because its
// addresses name the ports of that run.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/https_server.hpp"
#include "support/s3_peer.hpp"

namespace qm::demo {

// The one account the back end accepts.
inline constexpr const char* kAccount = "demo";
inline constexpr const char* kPassword = "quillmarsh-demo";
inline constexpr const char* kPlayerName = "Странник";

// The object store's bucket and keys, which the back end's storage settings hand to the launcher.
test::S3Peer::Options store_options();

// What the network is made from: a revision of the tables here, the tiny game's source and the JDK. When the
// kept stamp differs, the folder is made again.
std::string inputs_stamp();

// The store's objects: the tests' generated build with the demo's three builds on top.
std::vector<test::S3Peer::Object> store_objects();

// Draws every picture into the folder as PNG files ("hero-<slug>.png", "news-<n>.png", "head.png").
void draw_pictures(const std::filesystem::path& folder);

struct BackEndOptions {
    std::string base_url;  // "https://127.0.0.1:<port>", where the pictures are served as well
    std::string store_url;  // the bucket behind the strict signature check
    std::filesystem::path pictures;
    std::chrono::milliseconds refresh_delay{0};
};

// The back end's routes, below "/api" (and the pictures below "/pictures").
std::vector<test::Route> back_end_routes(const BackEndOptions& options);

}  // namespace qm::demo
