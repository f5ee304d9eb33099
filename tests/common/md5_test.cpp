#include "common/md5.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <random>

#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Writes `size` pseudo-random bytes (fixed seed, so a failure can be reproduced).
void write_random(const fs::path& p, std::uint64_t size) {
    std::mt19937_64 gen(size);
    std::ofstream out(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (size > 0) {
        auto n = std::min<std::uint64_t>(size, block.size());
        for (std::size_t i = 0; i < n; i += 8) {
            auto v = gen();
            std::memcpy(block.data() + i, &v, std::min<std::size_t>(8, n - i));
        }
        out.write(block.data(), static_cast<std::streamsize>(n));
        size -= n;
    }
}

// md5sum is a Linux program: under Wine it runs beside, on the file's Linux path.
std::string md5sum_of(const fs::path& p) {
    test::Process md5sum({.args = {"md5sum", test::peer_path(p)}, .peer = true});
    EXPECT_EQ(md5sum.wait(), 0) << md5sum.err();
    const std::string out = md5sum.out();
    return out.substr(0, out.find(' '));
}

class FileMd5 : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FileMd5, EqualsMd5sum) {
    test::TempDir dir;
    auto file = dir / "blob.bin";
    write_random(file, GetParam());
    auto md5 = calculate_file_md5(file);
    ASSERT_TRUE(md5.ok()) << md5.error().message();
    EXPECT_EQ(*md5, md5sum_of(file));
    EXPECT_EQ(md5->size(), 32u);
}

// Around the 64 KiB buffer, and a file far larger than it.
INSTANTIATE_TEST_SUITE_P(Sizes, FileMd5,
                         ::testing::Values(0, 1, 65535, 65536, 65537, 3 * 65536, 100'000'000 + 7),
                         [](const auto& info) { return "bytes_" + std::to_string(info.param); });

TEST(FileMd5Errors, MissingFileGivesTheOpenError) {
    test::TempDir dir;
    auto md5 = calculate_file_md5(dir / "absent");
    ASSERT_FALSE(md5.ok());
    EXPECT_EQ(md5.error(), std::errc::no_such_file_or_directory);
}

TEST(FileMd5Errors, FolderGivesAnError) {
    test::TempDir dir;
    EXPECT_FALSE(calculate_file_md5(dir.path()).ok());
}

}  // namespace
}  // namespace qm
