// A generated server build in the object store of the tests: shared libraries with a natives jar, shared
// natives, a client jar, the version's config, the server's own folder (with a manifest that is never copied,
// a no-overwrite options.txt and a plain servers.dat), required and optional mods; and the tree that a mirror
// of it must produce.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/s3_peer.hpp"
#include "sync/manifest.hpp"

namespace qm::test {

struct FakeBuild {
    std::string version = "1.20.1";
    std::string slug = "test-server";
    std::vector<S3Peer::Object> objects;
    sync::ClientManifest manifest;
    std::map<std::string, bool> choices;           // the player's optional-mod choices
    std::map<std::string, std::string> tree;       // relative path -> bytes, as the mirror must leave it
    std::size_t downloads = 0;                     // files a cold mirror fetches
};

// A zip archive with the given entries (name -> bytes).
std::string make_zip(const std::map<std::string, std::string>& entries);

// `libraries` shared library files beside the rest.
FakeBuild make_fake_build(int libraries = 200);

}  // namespace qm::test
