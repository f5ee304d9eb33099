// Digests and random bytes through CNG. The algorithm providers are opened once and shared; each digest owns
// a reusable hash object, so that finishing one starts the next without a new object.
#include "platform/digest.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qm::platform {

namespace {

// add and finish have no way to report an error, so a failing CNG call ends the process rather
// than yielding a wrong digest.
[[noreturn]] void broken() {
    std::fputs("QuillMarsh Launcher: the system's digests cannot be used\n", stderr);
    std::abort();
}

BCRYPT_ALG_HANDLE provider(DigestKind kind) {
    auto open = [](const wchar_t* algorithm) {
        BCRYPT_ALG_HANDLE h = nullptr;
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&h, algorithm, nullptr, BCRYPT_HASH_REUSABLE_FLAG))) return BCRYPT_ALG_HANDLE{};
        return h;
    };
    // The first call opens both providers, whichever kind it asks for, and C++ makes this
    // initialisation thread-safe. A failed open stays null for the life of the process.
    static const BCRYPT_ALG_HANDLE md5 = open(BCRYPT_MD5_ALGORITHM);
    static const BCRYPT_ALG_HANDLE sha256 = open(BCRYPT_SHA256_ALGORITHM);
    return kind == DigestKind::Md5 ? md5 : sha256;
}

}  // namespace

struct Digest::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::size_t size = 0;
    ~State() {
        if (hash) ::BCryptDestroyHash(hash);
    }
};

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
    BCRYPT_ALG_HANDLE alg = provider(kind);
    if (!alg || !BCRYPT_SUCCESS(::BCryptCreateHash(alg, &state_->hash, nullptr, 0, nullptr, 0, BCRYPT_HASH_REUSABLE_FLAG)))
        broken();
    // MD5 gives 16 bytes and SHA-256 gives 32; BCryptFinishHash requires exactly this length.
    state_->size = kind == DigestKind::Md5 ? 16 : 32;
}
// A moved-from digest has no state, so add and finish must not be called on it.
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

void Digest::add(std::string_view bytes) {
    while (!bytes.empty()) {
        // CNG takes a 32-bit length, so long input goes in pieces of at most 1 GiB: 2.5 GiB takes
        // three calls. The split does not change the digest.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash, data, chunk, 0))) broken();
        bytes.remove_prefix(chunk);
    }
}

Digest::Value Digest::finish() {
    Value v;
    v.size = state_->size;
    // A reusable hash starts afresh once finished.
    if (!BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, v.bytes.data(), static_cast<ULONG>(v.size), 0))) broken();
    return v;
}

// After false, part of the buffer may already be filled, so its content must not be used. A size
// of zero succeeds without a call.
bool random_bytes(unsigned char* buffer, std::size_t size) {
    while (size > 0) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, buffer, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
        buffer += chunk;
        size -= chunk;
    }
    return true;
}

}  // namespace qm::platform
