/*
 * Pins down when a file of a build is fetched again, judged from what lies on disk, the size and
 * tag given for the file, and the no-overwrite list. A table drives most of it: each row prepares
 * a fresh temporary folder, makes one call and compares the answer. The last test catches the log
 * through a sink of its own to check the line written for a changed file.
 */
#include "sync/file_check.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <ostream>
#include <sstream>

#include "common/log.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHelloMd5 = "5d41402abc4b2a76b9719d911017c592";  // MD5 of "hello"

enum class Local { Absent, Hello, Folder };

struct CheckCase {
    std::string name;
    Local local;
    std::string relative;
    // Zero means unknown and skips the size comparison; "hello" has 5 bytes, so 5 agrees and 6 or
    // 99 does not.
    std::uint64_t size;
    std::string etag;
    bool honour_no_overwrite;
    bool download;
};
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name << " (" << c.relative << ", size " << c.size << ", etag [" << c.etag << "])";
}

class NeedsDownload : public ::testing::TestWithParam<CheckCase> {};

TEST_P(NeedsDownload, Decides) {
    const auto& c = GetParam();
    test::TempDir dir;
    auto target = dir / c.relative;
    if (c.local == Local::Hello) test::write_file(target, "hello");
    if (c.local == Local::Folder) fs::create_directories(target);
    std::vector<std::string> no_overwrite{"options.txt", "optionsof.txt"};
    EXPECT_EQ(sync::check_file_needs_download(target, c.size, c.etag, c.relative, no_overwrite, c.honour_no_overwrite),
              c.download);
}

const std::string kMd5(kHelloMd5);
std::string upper(std::string s) {
    // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast first.
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// With size 99 options.txt is kept while the no-overwrite rule is honoured and fetched once it is
// not. A tag written as W/&quot;...&quot; has to lose its weak mark and escaped quotes before its
// digits are compared, and one ending in "-4" is not held against the MD5 at all.
INSTANTIATE_TEST_SUITE_P(
    Sync, NeedsDownload,
    ::testing::Values(
        CheckCase{"missing file despite no-overwrite", Local::Absent, "options.txt", 5, kMd5, true, true},
        CheckCase{"missing mod", Local::Absent, "mods/a.jar", 0, "", true, true},
        CheckCase{"no-overwrite keeps a differing file", Local::Hello, "options.txt", 99, "ffff", true, false},
        CheckCase{"no-overwrite by file name", Local::Hello, "config/optionsof.txt", 99, "", true, false},
        CheckCase{"no-overwrite cleared compares", Local::Hello, "options.txt", 99, "", false, true},
        CheckCase{"no-overwrite never inside mods", Local::Hello, "mods/options.txt", 99, "", true, true},
        CheckCase{"size differs", Local::Hello, "mods/a.jar", 6, kMd5, true, true},
        CheckCase{"size zero skips the size test", Local::Hello, "mods/a.jar", 0, kMd5, true, false},
        CheckCase{"nothing known keeps any file", Local::Hello, "mods/a.jar", 0, "", true, false},
        CheckCase{"empty tag, equal size", Local::Hello, "mods/a.jar", 5, "", true, false},
        CheckCase{"tag of only quotes is empty", Local::Hello, "mods/a.jar", 5, "\"\"", true, false},
        CheckCase{"multipart tag, equal size", Local::Hello, "mods/a.jar", 5, "\"0123abcd-4\"", true, false},
        CheckCase{"plain tag equal", Local::Hello, "mods/a.jar", 5, kMd5, true, false},
        CheckCase{"tag in capitals equal", Local::Hello, "mods/a.jar", 5, upper(kMd5), true, false},
        CheckCase{"quoted escaped tag equal", Local::Hello, "mods/a.jar", 5, "W/&quot;" + kMd5 + "&quot;", true,
                  false},
        CheckCase{"tag differs", Local::Hello, "mods/a.jar", 5, "00000000000000000000000000000000", true, true},
        CheckCase{"tag of other length", Local::Hello, "mods/a.jar", 5, kMd5.substr(0, 16), true, true},
        CheckCase{"folder where the file must be", Local::Folder, "mods/a.jar", 0, "", true, true}));

TEST(NeedsDownloadLog, AChangedFileIsReported) {
    test::TempDir dir;
    test::write_file(dir / "a.jar", "hello");
    std::ostringstream stream;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream);
    log::add_sink(sink);
    // The size agrees with the 5 bytes on disk, so the tag alone has to cause the download.
    bool download = sync::check_file_needs_download(dir / "a.jar", 5, "\"ABCDEF0123456789ABCDEF0123456789\"",
                                                    "mods/a.jar", {}, true);
    // The sink writes into a local stream, so it is taken out before the stream goes, and ahead of
    // the checks.
    log::remove_sink(sink);
    EXPECT_TRUE(download);
    // The tag was passed quoted and in capitals; the line must show it bare and in lower case,
    // next to the MD5 of the file on disk.
    EXPECT_NE(stream.str().find("INFO Файл 'mods/a.jar' изменился на сервере (md5: " + std::string(kHelloMd5) +
                                " != abcdef0123456789abcdef0123456789), будет обновлен"),
              std::string::npos)
        << stream.str();
}

}  // namespace
}  // namespace qm
