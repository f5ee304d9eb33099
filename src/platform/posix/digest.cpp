/*
 * Hashes bytes incrementally through an OpenSSL context and draws random bytes from OpenSSL's
 * generator. The constructor readies the context, add() feeds it, and finish() reads the result
 * and readies it again with the same algorithm. A failing digest step aborts the process, while
 * failing random bytes are reported to the caller.
 */
#include "platform/digest.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace qm::platform {

namespace {

// Each digest is fetched from the provider once: naming it afresh for every file would look it up each time.
const EVP_MD* digest_of(DigestKind kind) {
    static EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // A fetch that failed stays null for the whole process, and the built-in descriptor is used
    // instead.
    if (kind == DigestKind::Md5) return md5 != nullptr ? md5 : EVP_md5();
    return sha256 != nullptr ? sha256 : EVP_sha256();
}

[[noreturn]] void broken() {
    std::fputs("QuillMarsh Launcher: the system's digests cannot be used\n", stderr);
    std::abort();
}

}  // namespace

struct Digest::State {
    EVP_MD_CTX* ctx = nullptr;
    const EVP_MD* md = nullptr;
    // Only the context is owned; `md` is shared by all digests of its kind. Freeing a null context
    // does nothing.
    ~State() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
    state_->md = digest_of(kind);
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, state_->md, nullptr) != 1) broken();
}
// A moved-from digest has no State: it may be destroyed or assigned to, but add() and finish()
// would dereference null.
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

void Digest::add(std::string_view bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) != 1) broken();
}

Digest::Value Digest::finish() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The length is checked before the copy because Value has room for 32 bytes. MD5 fills 16 of
    // them and the rest stay zero.
    if (EVP_DigestFinal_ex(state_->ctx, out, &len) != 1 || len > 32 ||
        EVP_DigestInit_ex(state_->ctx, state_->md, nullptr) != 1)
        broken();
    Value v;
    std::copy(out, out + len, v.bytes.begin());
    v.size = len;
    return v;
}

bool random_bytes(unsigned char* buffer, std::size_t size) {
    while (size > 0) {
        // RAND_bytes counts in int, so a larger buffer is filled in pieces. On a failure, earlier
        // pieces have already been written.
        const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(buffer, chunk) != 1) return false;
        buffer += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
    return true;
}

}  // namespace qm::platform
