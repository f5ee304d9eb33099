// Digests and random bytes from the system's cryptography (OpenSSL on Linux, CNG on Windows): the MD5 that the
// object store and the update server give for a file, the SHA-256 of the request signing, and the random
// source of UUIDs. A digest is fed piece by piece, so that files are hashed while they stream.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace qm::platform {

enum class DigestKind { Md5, Sha256 };

class Digest {
public:
    // A digest that cannot be set up (the system's cryptography is broken) ends the process: a check that
    // silently passes would be worse.
    explicit Digest(DigestKind kind);
    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;
    ~Digest();

    void add(std::string_view bytes);
    // The digest of everything added (16 bytes for MD5, 32 for SHA-256 at the front); the digest then starts
    // afresh, as if just made.
    struct Value {
        std::array<unsigned char, 32> bytes{};
        std::size_t size = 0;
        std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), size}; }
    };
    Value finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Fills the buffer from the system's cryptographic random source; false when it gives nothing.
bool random_bytes(unsigned char* buffer, std::size_t size);

}  // namespace qm::platform
