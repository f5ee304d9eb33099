#include "main/config_io.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// The files of the data folder (settings, session, per-server settings) are replaced whole: when the last
// step fails, the player keeps the old file, and nothing of the attempt is left beside it.
TEST(WriteFile, AFailedReplaceKeepsTheOldFileWholeAndLeavesNoTemporary) {
    test::TempDir tmp;
    const fs::path file = tmp / "config.toml";
    test::write_file(file, "memory_mb = 4096\n");
    fs::path seen;
    auto r = config::write_file(file, "memory_mb = 6144\ntheme = \"dark\"\n",
                                [&](const fs::path& from, const fs::path&) {
                                    seen = from;
                                    return std::make_error_code(std::errc::no_space_on_device);
                                });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(test::read_file(file), "memory_mb = 4096\n");
    EXPECT_EQ(seen.parent_path(), tmp.path()) << "the new bytes are written beside the file, never in it";
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"config.toml"}));

    ASSERT_TRUE(config::write_file(file, "memory_mb = 6144\n").ok());
    EXPECT_EQ(test::read_file(file), "memory_mb = 6144\n");
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"config.toml"}));
}

}  // namespace
}  // namespace qm
