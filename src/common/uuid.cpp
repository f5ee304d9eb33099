/*
 * Makes version 4 UUIDs from system random bytes and writes them as hex text, with or without
 * hyphens.
 */
#include "common/uuid.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/text.hpp"
#include "platform/digest.hpp"

namespace qm {

std::string Uuid::hex() const { return text::to_hex_lower(bytes.data(), bytes.size()); }

std::string Uuid::hyphenated() const {
    const std::string h = hex();
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

Uuid random_uuid_v4() {
    Uuid id;
    if (!platform::random_bytes(id.bytes.data(), id.bytes.size())) {
        std::fputs("QuillMarsh Launcher: the system gives no random bytes\n", stderr);
        std::abort();
    }
    // Only the high half of the byte is fixed: 0xA7 becomes 0x47, so the third group starts with
    // 4.
    id.bytes[6] = static_cast<unsigned char>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<unsigned char>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

}  // namespace qm
