// The cap on a listing page: a page up to 8 MiB is read, a larger one is a failed attempt however it arrives.
#include <gtest/gtest.h>

#include "support/https_server.hpp"
#include "support/s3_test_util.hpp"
#include "sync/s3_list.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::HttpsServer;
using test::Route;

// A valid page of one key, padded with blanks before its closing tag to `size` bytes.
Route padded_page(std::uint64_t size, Route::Length length) {
    std::string page = test::listing_page({"p/a"});
    const std::string close = "</ListBucketResult>";
    page.resize(page.size() - close.size());
    page.resize(size - close.size(), ' ');
    page += close;
    Route r = Route::answer("GET", "/bucket/?list-type=2", 200, std::move(page));
    r.prefix = true;
    r.headers = {{"Content-Type", "application/xml"}};
    r.length = length;
    return r;
}

struct PageCase {
    std::string name;
    Route route;
    bool read;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class ListingPageCap : public ::testing::TestWithParam<PageCase> {
protected:
    HttpsServer server;
};

TEST_P(ListingPageCap, ReadsUpToTheCapOnly) {
    server.set_routes({GetParam().route});
    // Time limits that the transfer of a page of 8 MiB keeps on a loaded machine.
    const sync::S3Limits limits{10s, 20s, 10s, 20ms};
    auto listed = sync::fetch_s3_xml_list(test::test_client(), server.url("/bucket"), "p/", test::test_auth(), limits);
    if (GetParam().read) {
        ASSERT_TRUE(listed) << listed.error();
        EXPECT_EQ(test::keys_of(*listed), std::vector<std::string>{"p/a"});
        EXPECT_EQ(server.requests().size(), 1u);
    } else {
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().rfind("Не удалось получить список файлов с сервера после 3 попыток: "
                                       "Ошибка чтения данных ответа: ",
                                       0),
                  0u)
            << listed.error();
        EXPECT_EQ(server.requests().size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ListingPageCap,
    ::testing::Values(
        PageCase{"at the cap", padded_page(sync::kMaxListingPageBytes, Route::Length::Chunked), true},
        PageCase{"one byte over, announced", padded_page(sync::kMaxListingPageBytes + 1, Route::Length::Announced),
                 false},
        PageCase{"one byte over, chunked", padded_page(sync::kMaxListingPageBytes + 1, Route::Length::Chunked),
                 false}));

}  // namespace
}  // namespace qm
