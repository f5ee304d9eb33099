// The object download against the fault-injecting double: retries, time-outs, the temporary file, servers.dat.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/paths.hpp"
#include "support/fault_server.hpp"
#include "support/gzip.hpp"
#include "support/s3_test_util.hpp"
#include "support/support.hpp"
#include "sync/gzip.hpp"
#include "sync/s3_download.hpp"
#include "sync/transfer_stage.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::FaultReply;
using test::FaultServer;
using test::RecordedRequest;

// Runs the object download against a local server whose lambda picks a reply by the request's
// index, counted from 0, then checks the returned text, the files on disk, the recorded requests
// and the log. The disk check lists the test folder as a whole, so a leftover .part file shows up
// as an extra name. The number of requests tells kinds of failure apart: none when the address or
// folder is refused, one for a 404, three for a fault that is retried. The last tests call the
// temporary name, gunzip and the queueing stream directly.
constexpr std::string_view kFailedPrefix = "Не удалось скачать файл 'mods/a.jar' с сервера после 3 попыток: ";

using test::gzip;

// Every file below the folder, relative, sorted.
std::vector<std::string> files_in(const fs::path& dir) {
    // Folders are left out, so a test that expects an empty list still passes when the download
    // has created the target's parent folder.
    std::vector<std::string> out;
    // This constructor throws when the folder does not exist, so a test must create it first;
    // TempDir's own path and folders filled by write_file qualify.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).generic_string());
    // Directory iteration has no defined order; without the sort the comparisons with fixed lists
    // would depend on the file system.
    std::sort(out.begin(), out.end());
    return out;
}

// GoogleTest builds a new fixture object for each test, so files and client connections do not
// carry over from one test to the next.
struct Fixture : ::testing::Test {
    test::TempDir dir;
    http::Client client = test::test_client();

    // Covers the usual call with a plain base and one bucket. Tests about the base address itself,
    // or about the overload with a root folder, call download_s3_file directly.
    Result<Unit, std::string> download(const FaultServer& server, std::string_view key, const fs::path& target,
                                       const sync::S3Limits& limits = test::short_limits()) {
        return sync::download_s3_file(client, server.url() + "/bucket", key, target, test::test_auth(), limits);
    }
};

using DownloadS3File = Fixture;

TEST_F(DownloadS3File, StoresTheBodyAndBuildsTheAddressFromBaseAndKey) {
    // The pattern 3, 10, 17, ... runs through all 256 byte values, zero and line ends included,
    // before it repeats. Text-mode writing or a stop at a zero byte would therefore change the
    // stored file.
    std::string bytes(300'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    FaultServer server([&](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, bytes}; });
    // Neither "deep" nor "er" exists yet, so the download must create both. The file name also
    // differs from the key's last part, which shows that the target path decides the name on disk.
    auto target = dir / "deep" / "er" / paths::from_utf8("Мой мод.jar");
    // Slashes meet from both sides, two at the end of the base and two at the start of the key;
    // the address must come out with one between them.
    auto result = sync::download_s3_file(client, server.url() + "/bucket//", "//mods/Мой мод (1).jar", target,
                                         test::test_auth(), test::short_limits());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::read_file(target), bytes);
    ASSERT_EQ(server.requests().size(), 1u);
    // The name is encoded from its UTF-8 bytes, so М becomes %D0%9C, the space %20 and the
    // brackets %28 and %29. The slash between "mods" and the name stays a slash.
    EXPECT_EQ(server.requests()[0].target, "/bucket/mods/%D0%9C%D0%BE%D0%B9%20%D0%BC%D0%BE%D0%B4%20%281%29.jar");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"deep/er/Мой мод.jar"}));
}

TEST_F(DownloadS3File, AnEmptyObjectGivesAnEmptyFileAndReplacesAnOldOne) {
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, ""}; });
    // The old file is longer than the new empty one, so a download that skipped empty bodies would
    // leave "old contents" behind.
    test::write_file(dir / "empty.txt", "old contents");
    ASSERT_TRUE(download(server, "empty.txt", dir / "empty.txt"));
    EXPECT_EQ(test::read_file(dir / "empty.txt"), "");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"empty.txt"}));
}

// A 404 is the one status here that is final after a single attempt; compare the 403 and 503
// cases, which use all three.
TEST_F(DownloadS3File, NotFoundEndsAtOnceWithoutRetryOrTemporaryFile) {
    FaultServer server([](const RecordedRequest&, std::size_t) {
        return FaultReply{404, {}, "<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>"};
    });
    test::LogCapture logs;
    auto result = download(server, "/mods/a.jar", dir / "mods" / "a.jar", test::short_limits(http::Millis(300)));
    ASSERT_FALSE(result);
    // The key was passed as "/mods/a.jar", but the messages show it without the leading slash. The
    // store's own code and message go to the log and not into this text.
    EXPECT_EQ(result.error(), "Файл 'mods/a.jar' не найден на сервере (HTTP 404)");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(files_in(dir.path()).empty());
    EXPECT_NE(logs.text().find("Попытка 1/3: файл 'mods/a.jar' недоступен в S3 (HTTP 404 Not Found): NoSuchKey: gone"),
              std::string::npos)
        << logs.text();
}

// The pause passed to short_limits is the first one, and the second is twice as long: 300 ms, then
// 600 ms. After the third attempt the download gives up.
TEST_F(DownloadS3File, ServiceUnavailableIsTriedThreeTimesWithPausesOf300And600) {
    FaultServer server([](const RecordedRequest&, std::size_t) {
        return FaultReply{503, {},
                          "<Error><Code>SlowDown</Code><Message>Reduce your rate</Message>"
                          "<AWSAccessKeyId>QMTESTACCESSKEY</AWSAccessKeyId></Error>"};
    });
    test::LogCapture logs;
    // An older version is in place beforehand, so the test can tell whether a failed update
    // damages a file that was usable.
    test::write_file(dir / "mods" / "a.jar", "the old jar");
    auto result = download(server, "mods/a.jar", dir / "mods" / "a.jar", test::short_limits(http::Millis(300)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::string(kFailedPrefix) + "HTTP 503 Service Unavailable: SlowDown: Reduce your rate");
    auto r = server.requests();
    ASSERT_EQ(r.size(), 3u);
    // Lower bounds alone: a busy machine may stretch the gaps, but it cannot make them shorter
    // than the pauses.
    EXPECT_GE(r[1].at - r[0].at, std::chrono::milliseconds(300));
    EXPECT_GE(r[2].at - r[1].at, std::chrono::milliseconds(600));
    EXPECT_EQ(test::read_file(dir / "mods" / "a.jar"), "the old jar");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"mods/a.jar"}));
    auto text = logs.text();
    EXPECT_NE(text.find("Не удалось скачать файл 'mods/a.jar' из S3 после 3 попыток: HTTP 503"), std::string::npos);
    // The error body echoes an access key id. The parser may pass on Code and Message but no other
    // element, and the exact comparison above holds the returned text to the same rule.
    EXPECT_EQ(text.find("QMTESTACCESSKEY"), std::string::npos);
}

TEST_F(DownloadS3File, AStalledHeadTimesOutAndTheNextAttemptSucceeds) {
    FaultServer server([](const RecordedRequest&, std::size_t i) {
        FaultReply reply{200, {}, "payload"};
        // Just the first request is held back, longer than the short limits allow, so the second
        // attempt gets the same reply without delay.
        if (i == 0) reply.stall_before_head = std::chrono::seconds(5);
        return reply;
    });
    test::LogCapture logs;
    ASSERT_TRUE(download(server, "mods/a.jar", dir / "a.jar"));
    EXPECT_EQ(test::read_file(dir / "a.jar"), "payload");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_NE(logs.text().find("Попытка 1/3: таймаут подключения при скачивании файла 'mods/a.jar', повтор..."),
              std::string::npos);
}

TEST_F(DownloadS3File, AStalledChunkTimesOutAndTheObjectIsFetchedAgainFromItsFirstByte) {
    std::string bytes(50'000, 'x');
    // The mark at the front shows where the stored file begins. If the second attempt were
    // appended to the 20,000 bytes of the first, the file would hold 70,000 bytes and a second
    // START.
    bytes.replace(0, 5, "START");
    FaultServer server([&](const RecordedRequest&, std::size_t i) {
        FaultReply reply{200, {}, bytes};
        if (i == 0) {
            // The head and part of the body arrive before the stall, so this reaches the time-out
            // between chunks and not the one for the head, and the log line differs accordingly.
            reply.stall_after_bytes = 20'000;
            reply.stall = std::chrono::seconds(5);
        }
        return reply;
    });
    test::LogCapture logs;
    ASSERT_TRUE(download(server, "mods/a.jar", dir / "a.jar"));
    EXPECT_EQ(test::read_file(dir / "a.jar"), bytes);
    EXPECT_EQ(server.requests().size(), 2u);
    // The 10 seconds are part of the expected wording. The wait in this test is set by
    // short_limits and ends before the 5 s stall does.
    EXPECT_NE(logs.text().find("Попытка 1/3: таймаут чтения данных файла 'mods/a.jar' из S3 (10 сек), повтор..."),
              std::string::npos);
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.jar"}));
}

// The reply is served to all three attempts. The name becomes part of the test's name, so it must
// be unique in the table and hold just letters, digits and underscores.
struct FaultCase {
    std::string name;
    FaultReply reply;
    std::string failure;  // the start of the last failure in the returned text
};
// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

FaultReply stalled_head() {
    FaultReply r{200, {}, "data"};
    r.stall_before_head = std::chrono::seconds(5);
    return r;
}
// 100 of the 10,000 bytes arrive and then nothing, which makes the time-out fall inside the body.
FaultReply stalled_chunk() {
    FaultReply r{200, {}, std::string(10'000, 'y')};
    r.stall_after_bytes = 100;
    r.stall = std::chrono::seconds(5);
    return r;
}
// 4,000 of the 10,000 bytes are sent. The download must report a read error here and must not keep
// the short body as a finished file.
FaultReply truncated() {
    FaultReply r{200, {}, std::string(10'000, 'z')};
    r.truncate_after = 4000;
    return r;
}

// Fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DownloadFailure : public Fixture, public ::testing::WithParamInterface<FaultCase> {};
TEST_P(DownloadFailure, FailsAfterThreeAttemptsAndLeavesTheTargetAsItWas) {
    // GetParam() is a static member, so the lambda can call it without capturing the test object.
    FaultServer server([](const RecordedRequest&, std::size_t) { return GetParam().reply; });
    test::write_file(dir / "mods" / "a.jar", "the old jar");
    auto result = download(server, "mods/a.jar", dir / "mods" / "a.jar");
    ASSERT_FALSE(result);
    // rfind with position 0 matches at the start of the string or not at all, so this is a "starts
    // with" check. What follows may be wording from the network library or the system.
    EXPECT_EQ(result.error().rfind(std::string(kFailedPrefix) + GetParam().failure, 0), 0u) << result.error();
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(test::read_file(dir / "mods" / "a.jar"), "the old jar");
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"mods/a.jar"}));
}
// The 403 is retried like the faults of transport. Status 599 has no registered reason phrase, and
// the message must still be built, with a placeholder in its place.
INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadFailure,
    ::testing::Values(FaultCase{"stalled_head", stalled_head(), "Превышено время ожидания подключения к серверу (10 сек)"},
                      FaultCase{"stalled_chunk", stalled_chunk(),
                                "Превышен таймаут передачи данных (10 сек без новых данных)"},
                      FaultCase{"truncated_body", truncated(), "Ошибка чтения данных: "},
                      FaultCase{"forbidden", FaultReply{403, {}, "<html>denied</html>"}, "HTTP 403 Forbidden: "},
                      FaultCase{"odd_status", FaultReply{599, {}, ""}, "HTTP 599 <unknown status code>: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(DownloadS3File, NoStoreListeningIsANetworkError) {
    // The address is copied out before the block ends. The server is then destroyed, so nothing
    // listens on that port and the connection fails before any HTTP reply exists.
    std::string base;
    {
        FaultServer gone([](const RecordedRequest&, std::size_t) { return FaultReply{}; });
        base = gone.url() + "/bucket";
    }
    auto result = sync::download_s3_file(client, base, "mods/a.jar", dir / "a.jar", test::test_auth(),
                                         test::short_limits());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(std::string(kFailedPrefix) + "Ошибка сети: ", 0), 0u) << result.error();
}

// file_name is used twice, as the last part of the key and as the name on disk. body is what the
// server sends, stored is what the file must hold afterwards.
struct ServersDatCase {
    std::string name;
    std::string file_name;
    std::string body;
    std::string stored;
};
void PrintTo(const ServersDatCase& c, std::ostream* os) { *os << c.name; }

// The length is given because the literal contains zero bytes and would otherwise end at the
// first. 14 counts the literal's closing zero too, so the whole list is 14 + 200 = 214 bytes.
const std::string kServerList = std::string("\x0a\x00\x00\x09\x00\x07servers", 14) + std::string(200, 'n');

class ServersDat : public Fixture, public ::testing::WithParamInterface<ServersDatCase> {};
TEST_P(ServersDat, OnlyAGzipServersDatIsStoredDecompressed) {
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, GetParam().body}; });
    auto target = dir / "clients" / GetParam().file_name;
    ASSERT_TRUE(download(server, "clients/x/" + GetParam().file_name, target));
    EXPECT_EQ(test::read_file(target), GetParam().stored);
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"clients/" + GetParam().file_name}));
}
// Unpacking needs the exact name servers.dat, the gzip magic and a stream that unpacks within the
// size cap. If one of these is absent, the received bytes are stored unchanged and the download
// still succeeds, as the damaged, magic-alone and oversized cases show.
INSTANTIATE_TEST_SUITE_P(
    Gzip, ServersDat,
    ::testing::Values(
        ServersDatCase{"gzip_servers_dat", "servers.dat", gzip(kServerList), kServerList},
        ServersDatCase{"damaged_gzip_stored_as_received", "servers.dat", gzip(kServerList).substr(0, 30),
                       gzip(kServerList).substr(0, 30)},
        ServersDatCase{"plain_servers_dat", "servers.dat", kServerList, kServerList},
        ServersDatCase{"magic_alone", "servers.dat", "\x1f\x8b", "\x1f\x8b"},
        ServersDatCase{"other_case_not_touched", "Servers.dat", gzip(kServerList), gzip(kServerList)},
        ServersDatCase{"other_name_not_touched", "servers.dat.gz", gzip(kServerList), gzip(kServerList)},
        // 8 KiB that would unpack to more than 8 MiB: a server list is never that large.
        ServersDatCase{"bomb_stored_as_received", "servers.dat", gzip(std::string(sync::kMaxServersDatBytes + 1, '\0')),
                       gzip(std::string(sync::kMaxServersDatBytes + 1, '\0'))}),
    [](const auto& info) { return info.param.name; });

// The logged size is that of the unpacked list, 214 bytes, and not that of the shorter body
// received.
TEST_F(DownloadS3File, GunzipLogsTheDecompressedSize) {
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, gzip(kServerList)}; });
    test::LogCapture logs;
    ASSERT_TRUE(download(server, "servers.dat", dir / "servers.dat"));
    EXPECT_NE(logs.text().find("Успешно распакован сжатый GZIP servers.dat (размер: 214 байт)"), std::string::npos)
        << logs.text();
}

TEST_F(DownloadS3File, AFolderThatCannotBeCreatedIsReported) {
    // A regular file already has the name "clients", so no folder can be created at or below that
    // path.
    test::write_file(dir / "clients", "a file where the folder should be");
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, "data"}; });
    auto result = download(server, "mods/a.jar", dir / "clients" / "mods" / "a.jar");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("Ошибка создания папки " + (dir / "clients" / "mods").string() + ": ", 0), 0u)
        << result.error();
    // The folder is made before the store is asked, so a hopeless target costs no transfer.
    EXPECT_TRUE(server.requests().empty());
}

// Linux only: the Windows build's std::filesystem (mingw's libstdc++) cannot make the link there, nor does
// Wine 8 make one through CreateSymbolicLinkW.
#ifndef _WIN32
TEST_F(DownloadS3File, AFolderOnTheWayThatIsALinkIsRefusedBeforeAnyRequest) {
    // The player's "mods" of the build points elsewhere: the object must not land there.
    fs::create_directories(dir / "elsewhere");
    // Gives the linked folder known contents, so the final listing proves both that nothing was
    // added and that the player's file is still there.
    test::write_file(dir / "elsewhere" / "own.jar", "the player's file");
    fs::create_directories(dir / "build");
    fs::create_directory_symlink(dir / "elsewhere", dir / "build" / "mods");
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, "data"}; });

    // This overload also takes the root folder, here "build", and looks at the folders between it
    // and the target. The link is not the direct parent: "deep" lies below it and does not exist
    // yet, so a check of the last folder alone would miss it.
    auto result = sync::download_s3_file(client, server.url() + "/bucket", "mods/deep/a.jar", dir / "build",
                                         dir / "build" / "mods" / "deep" / "a.jar", test::test_auth(),
                                         test::short_limits(), {}, {});

    ASSERT_FALSE(result);
    // The message names the link itself, "build/mods", and not the deeper folder that was wanted.
    EXPECT_EQ(result.error(), "Ошибка создания папки " + (dir / "build" / "mods").string() +
                                  ": это ссылка, а не папка (через ссылки файлы не записываются)");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(files_in(dir / "elsewhere"), (std::vector<std::string>{"own.jar"}));
}
#endif

TEST_F(DownloadS3File, ATargetThatCannotBeReplacedGivesTheRenameErrorAndNoTemporaryFile) {
    // Writing "inside" turns a.jar into a folder that is not empty, which a rename cannot replace
    // by a file. The body arrives without trouble, so the failure comes at the very last step.
    test::write_file(dir / "mods" / "a.jar" / "inside", "a folder stands where the file goes");
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, "data"}; });
    auto result = download(server, "mods/a.jar", dir / "mods" / "a.jar");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("Ошибка перемещения файла " + (dir / "mods" / "a.jar").string() + ": ", 0), 0u)
        << result.error();
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"mods/a.jar/inside"}));
}

TEST_F(DownloadS3File, PlainHttpToAnotherHostIsRefusedBeforeAnyRequest) {
    FaultServer server([](const RecordedRequest&, std::size_t) { return FaultReply{200, {}, "data"}; });
    // The text after the last colon of the URL is the port. With it the same server can be
    // addressed under another host, and a request sent despite the refusal would be recorded.
    auto port = server.url().substr(server.url().rfind(':') + 1);
    auto result = sync::download_s3_file(client, "http://0.0.0.0:" + port + "/bucket", "/mods/a.jar", dir / "a.jar",
                                         test::test_auth(), test::short_limits());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Некорректный адрес для загрузки файла 'mods/a.jar': хранилище доступно только по https (http "
              "допускается лишь для локального адреса)");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(dir / "a.jar"));
}

// The pattern is a regular expression for the file name without its folder, which is why literal
// dots are escaped.
struct PartCase {
    std::string target, pattern;
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.target; }

class TemporaryPath : public ::testing::TestWithParam<PartCase> {};
// Two calls for one target must differ, so that two downloads do not write into the same file. The
// parent folder stays the same, which keeps the final rename within one folder.
TEST_P(TemporaryPath, ReplacesTheExtensionWithAFreshUuid) {
    auto a = sync::temporary_download_path(GetParam().target);
    auto b = sync::temporary_download_path(GetParam().target);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), fs::path(GetParam().target).parent_path());
    EXPECT_TRUE(std::regex_match(a.filename().string(), std::regex(GetParam().pattern))) << a;
}
// The first pattern spells out a version 4 UUID without dashes: 12 + 1 + 3 + 1 + 15 = 32 hex
// digits, with the 4 and the variant digit in their places. A leading dot does not start an
// extension, so ".hidden" is kept whole, and "a.tar.gz" loses just ".gz".
INSTANTIATE_TEST_SUITE_P(Names, TemporaryPath,
                         ::testing::Values(PartCase{"/g/minecraft.jar", R"(minecraft\.[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}\.part)"},
                                           PartCase{"/g/noext", R"(noext\.[0-9a-f]{32}\.part)"},
                                           PartCase{"/g/.hidden", R"(\.hidden\.[0-9a-f]{32}\.part)"},
                                           PartCase{"/g/a.tar.gz", R"(a\.tar\.[0-9a-f]{32}\.part)"}));

TEST(Gunzip, DecompressesOneMemberAndReportsDamage) {
    auto packed = gzip(kServerList);
    EXPECT_TRUE(sync::has_gzip_magic(packed));
    EXPECT_FALSE(sync::has_gzip_magic("\x1f"));
    // The limit is inclusive: 214 bytes unpack under a limit of 214, while the limit of 213
    // further down fails with too_large.
    auto plain = sync::gunzip(packed, kServerList.size());
    ASSERT_TRUE(plain) << plain.error().text;
    EXPECT_EQ(*plain, kServerList);
    // 1 MiB is far above the 214 bytes, so the failure can come from the missing half alone, and
    // too_large must stay false.
    auto cut = sync::gunzip(packed.substr(0, packed.size() / 2), 1 << 20);
    ASSERT_FALSE(cut);
    EXPECT_FALSE(cut.error().too_large);
    EXPECT_FALSE(sync::gunzip("\x1f\x8bnot really gzip", 1 << 20));
    auto capped = sync::gunzip(packed, kServerList.size() - 1);
    ASSERT_FALSE(capped);
    EXPECT_TRUE(capped.error().too_large);
}

// A feeder far ahead of the transfers (a cold build's listing) waits for room instead of queueing every file at
// once; a failed download frees it at once, and what it adds after that is dropped.
TEST(DownloadStream, AFeederWaitsForRoomAndAFailureFreesIt) {
    // The 404 is held back 2.5 s. During that time the single transfer is busy and the queue can
    // fill up.
    test::FaultServer server([](const test::RecordedRequest&, std::size_t) {
        return test::FaultReply{404, {}, "<Error><Code>NoSuchKey</Code></Error>", std::chrono::milliseconds(2500)};
    });
    test::TempDir dir;
    const auto client = test::test_client();
    // The 20 s limits are longer than the 2.5 s delay, so no time-out turns the wait into a retry.
    // The store keeps a pointer to the client, which must therefore outlive the stream.
    const sync::StoreAccess store{&client, server.url() + "/bucket", test::test_auth(),
                                  {http::Millis(20'000), http::Millis(20'000), http::Millis(20'000), http::Millis(20)}};
    auto [tx, rx] = Channel<sync::SyncProgress>::make(8);
    sync::StageProgress progress(tx, 20);
    sync::DownloadStream stream(store, dir.path(), 1, progress);
    std::atomic<int> added{0};
    // add() blocks when the queue is full, so it runs on a thread of its own while the test
    // watches the counter. The counter rises after add() has returned, so it counts accepted or
    // dropped files and not the one that waits.
    std::thread feeder([&] {
        for (int i = 0; i < 20; ++i) {
            stream.add({"k/" + std::to_string(i), dir / std::to_string(i), std::to_string(i), 0, ""});
            ++added;
        }
    });
    const int room = 1 + static_cast<int>(sync::kQueuedPerTransfer);  // the one running and the queue
    // EXPECT and not ASSERT: an early return would destroy a thread that has not been joined,
    // which ends the program. At worst 2 s here and 200 ms below make 2.2 s, still less than the
    // 2.5 s delay.
    EXPECT_TRUE(test::eventually([&] { return added == room; }, std::chrono::seconds(2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(added, room);  // still waiting while the first download stalls

    feeder.join();  // the 404 ends the stream, and every later file is dropped
    // The error is that of the first file, k/0. The single recorded request shows that the files
    // already queued were not asked for after the failure.
    auto finished = stream.finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), "Файл 'k/0' не найден на сервере (HTTP 404)");
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace qm
