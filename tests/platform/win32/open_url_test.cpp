// Only http(s) addresses and existing absolute folders are handed on; anything else is refused before any
// program is started. (Opening for real starts the user's browser or file manager, which a test run has not.)
#include "platform/open_url.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "fixture.hpp"

namespace qm {
namespace {

struct Refused {
    const char* url;
};
void PrintTo(const Refused& r, std::ostream* os) { *os << r.url; }
class RefusedAddresses : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedAddresses, AreNotOpened) { EXPECT_FALSE(platform::open_url(GetParam().url)); }

INSTANTIATE_TEST_SUITE_P(Opener, RefusedAddresses,
                         ::testing::Values(Refused{"file:///C:/Windows/System32/calc.exe"}, Refused{"C:\\Windows\\notepad.exe"},
                                           Refused{"javascript:alert(1)"}, Refused{"https://a b"},
                                           Refused{"https://a\"&calc"}, Refused{"https://a\nb"}, Refused{""}));

TEST(Opener, RefusesMissingAndRelativeFolders) {
    test::TempDir dir;
    EXPECT_FALSE(platform::open_folder(dir / "missing"));
    EXPECT_FALSE(platform::open_folder("relative"));
}

}  // namespace
}  // namespace qm
