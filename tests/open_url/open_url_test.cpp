// Web pages and folders go to the desktop's opener as one argument, with no shell; anything that is not an
// http(s) address or an existing absolute folder never reaches it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/open_url.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

// A stand-in xdg-open first on PATH that writes its arguments, one per line, to a file.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_file(dir / "bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                                                   (dir / "calls").string() + "\"\n");
        std::filesystem::permissions(dir / "bin/xdg-open", std::filesystem::perms::owner_all);
        saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((dir / "bin").string() + ":" + saved_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", saved_.c_str(), 1); }

    std::string calls() {
        test::eventually([&] { return std::filesystem::exists(dir / "calls"); }, std::chrono::seconds(2));
        return std::filesystem::exists(dir / "calls") ? test::read_file(dir / "calls") : "";
    }

    test::TempDir dir;
    std::string saved_;
};

TEST_F(FakeOpener, OpensAWebAddressAsOneArgument) {
    ASSERT_TRUE(platform::open_url("https://example.org/a?b=1&c=$(id)"));
    EXPECT_EQ(calls(), "https://example.org/a?b=1&c=$(id)\n");
}

TEST_F(FakeOpener, OpensAnExistingFolder) {
    std::filesystem::create_directories(dir / "game folder");
    ASSERT_TRUE(platform::open_folder(dir / "game folder"));
    EXPECT_EQ(calls(), (dir / "game folder").string() + "\n");
}

struct Refused {
    const char* url;
};
void PrintTo(const Refused& r, std::ostream* os) { *os << r.url; }
class RefusedAddresses : public FakeOpener, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedAddresses, NeverReachTheOpener) {
    EXPECT_FALSE(platform::open_url(GetParam().url));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(dir / "calls"));
}

INSTANTIATE_TEST_SUITE_P(Opener, RefusedAddresses,
                         ::testing::Values(Refused{"file:///etc/passwd"}, Refused{"--help"}, Refused{"javascript:alert(1)"},
                                           Refused{"https://a b"}, Refused{"https://a\nb"}, Refused{""}));

TEST_F(FakeOpener, RefusesMissingAndRelativeFolders) {
    EXPECT_FALSE(platform::open_folder(dir / "missing"));
    EXPECT_FALSE(platform::open_folder("relative"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(dir / "calls"));
}

TEST(Opener, MissingOpenerIsAnError) {
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    test::TempDir empty;
    setenv("PATH", empty.path().c_str(), 1);
    auto r = platform::open_url("https://example.org");
    setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("xdg-open"), std::string::npos);
}

}  // namespace
}  // namespace qm
