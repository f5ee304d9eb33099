// MD5 and SHA-256 of the system's cryptography against the published test vectors, fed whole and in pieces.
#include "platform/digest.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace qm {
namespace {

std::string hex(const platform::Digest::Value& v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < v.size; ++i) {
        s += digits[v.bytes[i] >> 4];
        s += digits[v.bytes[i] & 15];
    }
    return s;
}

struct VectorCase {
    const char* name;
    platform::DigestKind kind;
    std::string input;
    const char* digest;
};
void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }
class Vectors : public ::testing::TestWithParam<VectorCase> {};

TEST_P(Vectors, MatchWholeAndInPieces) {
    const auto& c = GetParam();
    platform::Digest whole(c.kind);
    whole.add(c.input);
    EXPECT_EQ(hex(whole.finish()), c.digest);
    platform::Digest pieces(c.kind);
    for (char ch : c.input) pieces.add(std::string_view(&ch, 1));
    EXPECT_EQ(hex(pieces.finish()), c.digest);
    // Finishing starts afresh: the same input gives the same digest again.
    pieces.add(c.input);
    EXPECT_EQ(hex(pieces.finish()), c.digest);
}

const std::string kMillionA(1000000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Published, Vectors,
    ::testing::Values(
        VectorCase{"md5_empty", platform::DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        VectorCase{"md5_abc", platform::DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        VectorCase{"md5_digits", platform::DigestKind::Md5,
                   "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                   "57edf4a22be3c955ac49da2e2107b67a"},
        VectorCase{"sha256_empty", platform::DigestKind::Sha256, "",
                   "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        VectorCase{"sha256_abc", platform::DigestKind::Sha256, "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        VectorCase{"sha256_million_a", platform::DigestKind::Sha256, kMillionA,
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RandomBytes, FillTheBufferAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        std::string buffer(32, '\0');
        ASSERT_TRUE(platform::random_bytes(reinterpret_cast<unsigned char*>(buffer.data()), buffer.size()));
        seen.insert(buffer);
    }
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace qm
