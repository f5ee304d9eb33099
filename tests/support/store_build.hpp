// A generated server build in the object store of the tests, startable for real: the tiny game as the client
// jar, a library, config, a required mod, a jlink Java 17 runtime, a small asset index with its objects and a
// real agent jar; beside it two broken builds (one asks for a Java the store lacks, one has no client jar).
#pragma once

#include <string>
#include <vector>

#include "support/s3_peer.hpp"

namespace qm::test {

inline constexpr const char* kBuildVersion = "1.20.1";
inline constexpr const char* kBuildSlug = "tiny";
inline constexpr const char* kJava21Slug = "java21";     // manifest asks for Java 21
inline constexpr const char* kNoJarSlug = "nojar";       // version 1.19.4, no client jar anywhere
inline constexpr const char* kNoJarVersion = "1.19.4";
inline constexpr int kAssetCount = 20;

std::vector<S3Peer::Object> generated_store();

}  // namespace qm::test
