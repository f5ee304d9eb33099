// Random (version 4) UUIDs: the client token of the settings and the unique parts of temporary file names.
// The one generator of the code base, on the system's cryptographic random source (platform::random_bytes).
#pragma once

#include <array>
#include <string>

namespace qm {

struct Uuid {
    std::array<unsigned char, 16> bytes{};

    std::string hex() const;         // 32 lower-case hex digits
    std::string hyphenated() const;  // 8-4-4-4-12 lower-case hex digits
};

// A new version-4 UUID (RFC 4122 variant). Without random bytes, which only a broken system fails to give, the
// process ends: a token or name guessed from a weak source would be worse.
Uuid random_uuid_v4();

}  // namespace qm
