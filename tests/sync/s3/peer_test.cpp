// The object-store client against a real S3 implementation (s3rver) that checks signatures, behind the strict
// botocore check of tests/peers.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/md5.hpp"
#include "common/paths.hpp"
#include "support/s3_peer.hpp"
#include "support/s3_test_util.hpp"
#include "sync/s3_download.hpp"
#include "sync/s3_list.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr int kBigListing = 2500;

// Key names sort the same in byte order and in the store's directory walk (no character below "/" after a
// name that is also a folder).
std::string big_key(int i) { return fmt::format("launcher/assets/5/objects/f{:05}.bin", i); }

std::string binary_blob() {
    std::string s;
    for (int i = 0; i < 70'000; ++i) s.push_back(static_cast<char>((i * 131) ^ (i >> 3)));
    return s;
}

std::vector<test::S3Peer::Object> small_seed() {
    return {{"clients/Сервер 1/mods/Мод a+b=c.jar", binary_blob()},
            {"clients/Сервер 1/config/x y.toml", "answer = 42\n"},
            {"clients/other/z.txt", "z"}};
}

std::vector<test::S3Peer::Object> big_seed() {
    auto o = small_seed();
    for (int i = 0; i < kBigListing; ++i) o.push_back({big_key(i), std::to_string(i)});
    return o;
}

// One store per test suite (each test runs in a process of its own under ctest); `Seed` fills it.
template <std::vector<test::S3Peer::Object> (*Seed)()>
class PeerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::S3Peer::Options options;
        options.objects = Seed();
        peer_ = std::make_unique<test::S3Peer>(options);
    }
    static void TearDownTestSuite() { peer_.reset(); }
    void SetUp() override { ASSERT_EQ(peer_->failure(), ""); }

    sync::S3Auth auth() const {
        const auto& o = peer_->options();
        return {o.access_key, o.secret_key, o.region};
    }

    static inline std::unique_ptr<test::S3Peer> peer_;
    http::Client client_ = test::test_client();
    test::TempDir dir_;
};

using S3PeerTest = PeerFixture<small_seed>;
using S3PeerBigListing = PeerFixture<big_seed>;

TEST_F(S3PeerBigListing, ListsTwentyFiveHundredKeysCompleteAndInOrderAcrossPages) {
    auto result = sync::fetch_s3_xml_list(client_, peer_->base_url(), "launcher/assets/5/", auth());
    ASSERT_TRUE(result) << result.error();
    Strings expected;
    for (int i = 0; i < kBigListing; ++i) expected.push_back(big_key(i));
    EXPECT_EQ(test::keys_of(*result), expected);
    EXPECT_EQ(result->at(1234).size, 4u);
    EXPECT_EQ(result->at(1234).etag, "81dc9bdb52d04dc20036dbd8313ed055");  // MD5 of "1234"
}

TEST_F(S3PeerTest, ListsAPrefixWithBlanksAndUnicode) {
    auto result = sync::fetch_s3_xml_list(client_, peer_->base_url() + "/", "clients/Сервер 1/", auth());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::keys_of(*result),
              (Strings{"clients/Сервер 1/config/x y.toml", "clients/Сервер 1/mods/Мод a+b=c.jar"}));
    EXPECT_EQ(result->at(1).size, binary_blob().size());
}

TEST_F(S3PeerTest, DownloadRoundTripsBytesAndTheTagMatchesTheFile) {
    auto listed = sync::fetch_s3_xml_list(client_, peer_->base_url(), "clients/Сервер 1/mods/", auth());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    auto target = dir_ / "mods" / paths::from_utf8("Мод a+b=c.jar");
    auto result = sync::download_s3_file(client_, peer_->base_url(), "/" + listed->at(0).key, target, auth());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::read_file(target), binary_blob());
    auto md5 = calculate_file_md5(target);
    ASSERT_TRUE(md5);
    EXPECT_EQ(*md5, listed->at(0).etag);
}

// The store keeps each object's tag in a file beside it and makes that file again on the next read when it is
// gone: such an object is still listed, with its tag, among the others read the quick way.
TEST(S3PeerStore, ListsAnObjectWhoseTagFileIsGoneWithItsTagMadeAgain) {
    test::TempDir dir;
    test::S3Peer::Options options;
    options.directory = dir / "store";
    options.objects = {{"x/a.txt", "1234"}, {"x/b.txt", "abc"}};
    test::S3Peer peer(options);
    ASSERT_EQ(peer.failure(), "");
    const fs::path tag_file = dir / "store" / options.bucket / "x" / "a.txt._S3rver_object.md5";
    ASSERT_TRUE(fs::remove(tag_file));

    auto listed = sync::fetch_s3_xml_list(test::test_client(), peer.base_url(), "x/",
                                          {options.access_key, options.secret_key, options.region});
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, (std::vector<sync::S3ObjectItem>{{"x/a.txt", 4, "81dc9bdb52d04dc20036dbd8313ed055"},
                                                         {"x/b.txt", 3, "900150983cd24fb0d6963f7d28e17f72"}}));
    EXPECT_TRUE(fs::exists(tag_file));
}

// The store's own check, without the front: it verifies the signature of an object request itself.
TEST_F(S3PeerTest, TheStoreAcceptsOurSignatureAndRefusesAWrongSecret) {
    auto target = dir_ / "x y.toml";
    auto good = sync::download_s3_file(client_, peer_->direct_url(), "clients/Сервер 1/config/x y.toml", target, auth());
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(test::read_file(target), "answer = 42\n");

    auto wrong = auth();
    wrong.secret_key = "not-the-secret";
    test::LogCapture logs;
    auto bad = sync::download_s3_file(client_, peer_->direct_url(), "clients/other/z.txt", dir_ / "z.txt", wrong,
                                      test::peer_limits());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "Не удалось скачать файл 'clients/other/z.txt' с сервера после 3 попыток: HTTP 403 Forbidden: "
              "SignatureDoesNotMatch: The request signature we calculated does not match the signature you "
              "provided. Check your key and signing method.");
    EXPECT_FALSE(fs::exists(dir_ / "z.txt"));
    // s3rver's error document echoes the key id and the string to sign: neither reaches the log.
    for (auto leak : {peer_->options().access_key, std::string("AWS4-HMAC-SHA256"), std::string("not-the-secret")})
        EXPECT_EQ(logs.text().find(leak), std::string::npos) << leak;
}

struct Refusal {
    std::string name;
    sync::S3Auth auth;
    std::string code;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class StrictFront : public S3PeerTest, public ::testing::WithParamInterface<Refusal> {};
TEST_P(StrictFront, RefusesListingsThatAreNotSignedAsTheStoreDemands) {
    auto result = sync::fetch_s3_xml_list(client_, peer_->base_url(), "clients/", GetParam().auth, test::peer_limits());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("Не удалось получить список файлов с сервера после 3 попыток: HTTP 403 Forbidden: " +
                                       GetParam().code,
                                   0),
              0u)
        << result.error();
}
INSTANTIATE_TEST_SUITE_P(
    Credentials, StrictFront,
    ::testing::Values(Refusal{"wrong_secret", {"QMTESTACCESSKEY", "wrong", "eu-test-1"}, "SignatureDoesNotMatch"},
                      Refusal{"wrong_region", {"QMTESTACCESSKEY", "qm-test-secret/+=key", "us-east-1"},
                              "AuthorizationHeaderMalformed"},
                      Refusal{"unknown_key", {"SOMEONEELSE", "qm-test-secret/+=key", "eu-test-1"}, "InvalidAccessKeyId"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm
