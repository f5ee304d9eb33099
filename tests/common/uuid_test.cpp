/*
 * Checks the layout of random version 4 ids in both text forms, and that a large batch holds no
 * duplicate.
 */
#include "common/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace qm {
namespace {

TEST(RandomUuid, IsVersionFourOfTheRfcVariantInBothForms) {
    for (int i = 0; i < 200; ++i) {
        const Uuid id = random_uuid_v4();
        const std::string hex = id.hex();
        // Of the 32 digits, the 13th is the version, fixed at 4, and the 17th carries the variant
        // bits 10, which leaves only 8, 9, a or b.
        ASSERT_TRUE(std::regex_match(hex, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << hex;
        const std::string h = id.hyphenated();
        ASSERT_TRUE(std::regex_match(h, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << h;
        std::string joined = h;
        std::erase(joined, '-');
        EXPECT_EQ(joined, hex) << "the two forms of one id";
    }
}

TEST(RandomUuid, NeverRepeatsInTenThousand) {
    std::set<std::string> seen;
    // The set drops duplicates, so a single repeat would leave its size below 10,000.
    for (int i = 0; i < 10'000; ++i) seen.insert(random_uuid_v4().hex());
    EXPECT_EQ(seen.size(), 10'000u);
}

}  // namespace
}  // namespace qm
