// Web pages and folders go to the desktop's opener as one argument, with no shell; anything that is not an
// http(s) address or an existing absolute folder never reaches it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/open_url.hpp"
#include "support/env_guard.hpp"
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
        const char* path = std::getenv("PATH");
        path_ = std::make_unique<test::EnvGuard>(
            std::map<std::string, std::optional<std::string>>{{"PATH", (dir / "bin").string() + ":" + (path ? path : "")}});
    }
    void TearDown() override { path_.reset(); }

    std::string calls() {
        test::eventually([&] { return std::filesystem::exists(dir / "calls"); }, std::chrono::seconds(2));
        return std::filesystem::exists(dir / "calls") ? test::read_file(dir / "calls") : "";
    }

    test::TempDir dir;
    std::unique_ptr<test::EnvGuard> path_;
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
    test::TempDir empty;
    auto r = [&] {
        test::EnvGuard path({{"PATH", empty.path().string()}});
        return platform::open_url("https://example.org");
    }();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("xdg-open"), std::string::npos);
}

}  // namespace
}  // namespace qm
