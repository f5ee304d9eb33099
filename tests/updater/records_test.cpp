// The self-update's pure rules: the entity tag and the size as the download server's header texts give them,
// the texts of its errors, the files beside the executable and the transaction marker's bytes.
#include <gtest/gtest.h>

#include <ostream>

#include "common/paths.hpp"
#include "updater/files.hpp"
#include "updater/headers.hpp"
#include "updater/records.hpp"
#include "updater/swap.hpp"

namespace qm::updater {
namespace {

// Tables of inputs and expected results run through the updater's conversions, comparing return
// values rather than any effect on disk. A row holds a name, an input and what must come out;
// INSTANTIATE_TEST_SUITE_P feeds the rows to a parameterised fixture, whose TEST_P body makes the
// comparison, and the lambda at the end turns the row's name into the test's suffix. The marker
// tests chain two conversions: the executable's path goes through update_files, and the result is
// given to TransactionMarker::of, which may refuse it.
struct EtagCase {
    const char* name;
    const char* header;
    const char* normalised;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EtagCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const EtagCase& c, std::ostream* os) { *os << c.name; }

class EtagNormalisation : public testing::TestWithParam<EtagCase> {};

TEST_P(EtagNormalisation, GivesTheComparableTag) {
    // The expected side is a const char*, so normalize_etag must return a string type for this to
    // compare characters and not pointers.
    EXPECT_EQ(normalize_etag(GetParam().header), GetParam().normalised);
}

// The rows pin the order of the steps: outer blanks go first, then a capital W/ prefix, then
// quotes at the ends, and letters become lower case. Blanks are not trimmed again after the
// prefix, so W/ "abc" becomes a blank, a quote and abc: the blank shields the opening quote, while
// the closing one is removed. A small w/ is ordinary text, so there too just the closing quote
// goes. The suffixes made by the lambda must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, EtagNormalisation,
    testing::Values(EtagCase{"strong", "\"0cc175b9c0f1b6a831c399e269772661\"", "0cc175b9c0f1b6a831c399e269772661"},
                    EtagCase{"weak_upper_case", "W/\"0CC175B9C0F1B6A831C399E269772661\"",
                             "0cc175b9c0f1b6a831c399e269772661"},
                    EtagCase{"surrounding_blanks", "  \"abc\"\t", "abc"},
                    EtagCase{"only_quotes", "\"\"", ""},
                    EtagCase{"single_quotes_inside_double", "\"'abc'\"", "abc"},
                    EtagCase{"blank_after_weak_prefix_stays", "W/ \"abc\"", " \"abc"},
                    EtagCase{"lower_case_w_is_no_prefix", "w/\"abc\"", "w/\"abc"},
                    EtagCase{"multipart_tag", "\"0cc175b9c0f1b6a831c399e269772661-3\"",
                             "0cc175b9c0f1b6a831c399e269772661-3"},
                    EtagCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    // A missing header (nullopt) and an empty one are separate inputs, although both expect 0. The
    // view points into string literals, which outlive the tests.
    std::optional<std::string_view> header;
    // 0 stands both for a header that says 0 and for one that cannot be read, so the reader's
    // result does not tell the two apart.
    std::uint64_t size;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class ContentLengthReader : public testing::TestWithParam<LengthCase> {};

TEST_P(ContentLengthReader, ReadsOnlyPlainNumbers) {
    EXPECT_EQ(read_content_length(GetParam().header), GetParam().size);
}

// The whole text has to be a number, with one leading plus allowed: "12" followed by two non-ASCII
// bytes gives 0, not the 12 that a prefix parse would return. 18446744073709551615 is the largest
// value 64 bits hold and comes back unchanged; one more gives 0 instead of being clamped to that
// maximum.
INSTANTIATE_TEST_SUITE_P(
    Values, ContentLengthReader,
    testing::Values(LengthCase{"plain", "40000000", 40'000'000}, LengthCase{"plus_sign", "+17", 17},
                    LengthCase{"zero", "0", 0}, LengthCase{"missing", std::nullopt, 0},
                    LengthCase{"empty", "", 0}, LengthCase{"only_plus", "+", 0}, LengthCase{"negative", "-5", 0},
                    LengthCase{"blank_inside", "1 2", 0}, LengthCase{"hex", "0x10", 0},
                    LengthCase{"largest", "18446744073709551615", 18446744073709551615ull},
                    LengthCase{"overflow", "18446744073709551616", 0},
                    LengthCase{"byte_outside_ascii", "12\xC3\xA9", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    // The error is made by the conversion under test while the table is built, so the test body
    // has nothing left to do but compare its text.
    UpdateError error;
    const char* text;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ErrorTexts : public testing::TestWithParam<ErrorCase> {};

// The whole message is compared, so any change of wording in the updater needs the same change in
// the table.
TEST_P(ErrorTexts, AreWhatTheUserReads) { EXPECT_EQ(GetParam().error.text(), GetParam().text); }

// The rows show which part of an error wins. A 403 decides the text even when the kind is Aborted,
// and shares it with 401, whereas a transfer broken after a 200 is told as a network error with
// its detail appended. Among file errors permission_denied has a text of its own; a full disk gets
// the general prefix plus the system's message.
INSTANTIATE_TEST_SUITE_P(
    Conversions, ErrorTexts,
    testing::Values(
        ErrorCase{"refused", UpdateError::from(http::Error{http::ErrorKind::Connect, "Connection refused", 0}),
                  "Не удалось подключиться к серверу обновлений. Проверьте подключение к сети"},
        ErrorCase{"time_out", UpdateError::from(http::Error{http::ErrorKind::Timeout, "Operation timed out", 0}),
                  "Превышено время ожидания ответа сервера. Проверьте интернет-соединение"},
        ErrorCase{"status_401", UpdateError::from_status(401),
                  "Сервер временно отклонил запрос на скачивание. Попробуйте повторить попытку позже"},
        ErrorCase{"status_403_after_head", UpdateError::from(http::Error{http::ErrorKind::Aborted, "stopped", 403}),
                  "Сервер временно отклонил запрос на скачивание. Попробуйте повторить попытку позже"},
        ErrorCase{"status_404", UpdateError::from_status(404), "Сервер вернул статус HTTP 404 Not Found"},
        ErrorCase{"broken_body", UpdateError::from(http::Error{http::ErrorKind::Transfer, "transfer closed", 200}),
                  "Ошибка сетевого соединения: transfer closed"},
        ErrorCase{"access_denied", UpdateError::from(std::make_error_code(std::errc::permission_denied)),
                  "Файл обновления временно заблокирован системой или антивирусом. Подождите пару секунд и "
                  "повторите запуск"},
        ErrorCase{"disk_full", UpdateError::from(std::make_error_code(std::errc::no_space_on_device)),
                  "Ошибка записи файла: No space left on device"},
        ErrorCase{"missing_checksum", UpdateError::missing_checksum(), "Файл на сервере не вернул контрольную сумму"},
        ErrorCase{"mismatch", UpdateError::checksum_mismatch("aa", "bb"),
                  "Контрольная сумма файла не совпадает (ожидалось: aa, получено: bb)"},
        ErrorCase{"health_check", UpdateError::health_check_failed(),
                  "Проверка новой версии не удалась: файл повреждён или временно заблокирован"},
        ErrorCase{"path_unknown", UpdateError::exe_path_unknown(),
                  "Не удалось определить путь к запущенному файлу лаунчера"}),
    [](const auto& info) { return std::string(info.param.name); });

// The candidate's extension: on Windows it stays a program's.
#ifdef _WIN32
constexpr std::string_view kCandidate = ".new.exe";
#else
// Has to agree with the suffix update_files uses on the same platform, because the expected
// candidate paths below are built from it.
constexpr std::string_view kCandidate = ".new";
#endif

TEST(UpdateFiles, AreTheExecutablesPathWithItsExtensionReplaced) {
    // The braces fill UpdateFiles by position: executable, candidate, backup, marker. This name
    // has no dot, so the new extensions are simply appended.
    EXPECT_EQ(update_files("/opt/qm/quillmarsh-launcher"),
              (UpdateFiles{"/opt/qm/quillmarsh-launcher", "/opt/qm/quillmarsh-launcher" + std::string(kCandidate),
                           "/opt/qm/quillmarsh-launcher.bak", "/opt/qm/quillmarsh-launcher.update_in_progress"}));
    // A dot in the name replaces what follows it, as it does for "launcher.exe".
    EXPECT_EQ(update_files("/opt/qm/launcher.exe").candidate, "/opt/qm/launcher" + std::string(kCandidate));
}

struct MarkerCase {
    const char* name;
    const char* executable;
    // Passed in instead of read from a clock, which makes the marker's bytes predictable.
    std::uint64_t timestamp;
    const char* json;
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class MarkerBytes : public testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerBytes, AreCompactJsonInOrder) {
    // A row gives just the executable's path; the backup path in the JSON comes from update_files.
    auto marker = TransactionMarker::of(update_files(paths::from_utf8(GetParam().executable)), GetParam().timestamp);
    // Stops the test here when no marker was made, since the next line dereferences it.
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->to_json(), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MarkerBytes,
    testing::Values(MarkerCase{"plain", "/opt/qm/quillmarsh-launcher", 1765000000,
                               R"({"original_exe":"/opt/qm/quillmarsh-launcher",)"
                               R"("backup_exe":"/opt/qm/quillmarsh-launcher.bak","timestamp":1765000000})"},
                    MarkerCase{"quote_and_backslash", "/opt/a\"b\\c/launcher", 0,
                               R"({"original_exe":"/opt/a\"b\\c/launcher","backup_exe":"/opt/a\"b\\c/launcher.bak",)"
                               R"("timestamp":0})"},
                    MarkerCase{"cyrillic", "/home/игрок/launcher", 7,
                               R"({"original_exe":"/home/игрок/launcher","backup_exe":"/home/игрок/launcher.bak",)"
                               R"("timestamp":7})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that are no UTF-8 on Linux; on Windows a lone half of a UTF-16 pair, which no UTF-8 text can hold.
TEST(MarkerBytes, APathThatIsNoUtf8CannotBeWritten) {
#ifdef _WIN32
    const std::filesystem::path executable(L"C:\\qm\\\xD800\\launcher.exe");
#else
    // The byte 0xFF occurs in no UTF-8 text. The slash after it also ends the hex escape, which
    // would otherwise swallow further hex digits.
    const std::filesystem::path executable("/opt/\xFF/launcher");
#endif
    // The refusal comes as an empty result, so no marker with an altered path can be written from
    // it.
    EXPECT_FALSE(TransactionMarker::of(update_files(executable), 1));
}

}  // namespace
}  // namespace qm::updater
