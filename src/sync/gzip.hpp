// gzip data held in memory: the test for its magic bytes and the decompression of one member.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qm::sync {

// True when the data begins with the gzip magic bytes 1F 8B.
bool has_gzip_magic(std::string_view data);

// The decompressed bytes of the first gzip member; the error is zlib's description.
Result<std::string, std::string> gunzip(std::string_view data);

}  // namespace qm::sync
