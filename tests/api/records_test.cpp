// The JSON form of every back-end record: keys, types, widths, presence and defaults, one failing element failing
// the whole answer, the request bodies byte for byte, and the debug forms that hide secrets.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "api/account_json.hpp"
#include "api/catalog_json.hpp"
#include "api/client.hpp"
#include "api/monitoring_json.hpp"
#include "api/news_json.hpp"
#include "api/storage_json.hpp"

namespace qm {
namespace {

using namespace api;

// Reduces json::read to its verdict. Each instantiation has the same signature, so reads<T> fits
// RecordCase::reader whatever the record.
template <class T>
bool reads(std::string_view text) {
    return json::read<T>(text).ok();
}

struct RecordCase {
    std::string name;
    std::function<bool(std::string_view)> reader;
    std::string json;
    bool ok;
};
// Has to stay in the namespace of RecordCase to be found. The name matters in the output, since
// the generated test names are only numbers.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name << ": " << c.json; }

class RecordReading : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordReading, AcceptsOrRefusesTheWholeRecord) {
    EXPECT_EQ(GetParam().reader(GetParam().json), GetParam().ok) << GetParam().json;
}

// Wraps ready-made "key":value texts in braces without checking or quoting them, so a case can
// build a repeated key or a wrong type. The views may point into temporaries: these live until the
// end of the full expression that calls obj, and the result owns its text.
std::string obj(std::initializer_list<std::string_view> members) {
    std::string out = "{";
    for (auto m : members) {
        // An empty extra means no extra member. Without this skip, obj({kRow, ""}) would end in
        // ",}" and be refused as bad JSON, not for its members.
        if (m.empty()) continue;
        if (out.size() > 1) out += ",";
        out += m;
    }
    return out + "}";
}

// The eight required members of a catalogue row (and the first ones of a server page).
constexpr std::string_view kRow =
    R"("id":1,"slug":"s","name":"N","summary":"S","minecraftVersion":"1.20.1","status":"ONLINE","serverMode":"pve","difficulty":"hard")";
constexpr std::string_view kMod = R"("id":7,"slug":"jei","name":"JEI","summary":"Recipes")";
// measuredAt is left out, so the plain summary case also shows that it may be absent.
constexpr std::string_view kTotals =
    R"("totalOnlinePlayers":1,"totalMaxPlayers":2,"totalServers":3,"onlineServersCount":1,"totalCommunityPlayers":10)";
// Leaves out isOnline, online and the two time texts, which an entry may lack. onlinePlayers is in
// here, so adding it again makes a repeated key.
constexpr std::string_view kEntry =
    R"("id":1,"slug":"s","name":"N","status":"ONLINE","onlinePlayers":1,"maxPlayers":2,"recordPlayers":3)";
constexpr std::string_view kArticle = R"("id":1,"slug":"a","title":"T")";
// Holds no region, key pair or agent path, which MissingRegionAndAgentKeyAreAbsent relies on.
constexpr std::string_view kStorage =
    R"("s3Url":"https://s3.local/b","downloadAuthRequired":true,"downloadAuthUsername":"u","downloadAuthPassword":"p")";
// Stops short of the profile, so on its own it is refused; cases append kProfile or a profile of
// their own.
constexpr std::string_view kTokens =
    R"("accessToken":"a","refreshToken":"r","clientToken":"c","accessTokenExpiresAt":"t1","refreshTokenExpiresAt":"t2")";
constexpr std::string_view kProfile = R"("profile":{"id":"u1","name":"bob"})";

// extra comes after kRow, so a key that kRow already has is a repetition and not a replacement.
// Cases that need a required member missing, null or of another size therefore spell out the whole
// row.
RecordCase row(std::string name, std::string_view extra, bool ok) {
    return {std::move(name), reads<CatalogServerItem>, obj({kRow, extra}), ok};
}
// Puts one mod into an otherwise good server page, so a refusal shows that a fault in the mod
// fails the page around it. extra follows kMod: adding "slug":"jei2" gives the mod two slugs.
RecordCase mod(std::string name, std::string_view extra, bool ok) {
    return {std::move(name), reads<CatalogServerDetail>, obj({kRow, std::string("\"mods\":[") + obj({kMod, extra}) + "]"}),
            ok};
}
// The totals are a parameter because some cases replace them, while the single entry starts from
// kEntry and can only gain members.
RecordCase summary(std::string name, std::string_view totals, std::string_view entry_extra, bool ok) {
    return {std::move(name), reads<MonitoringSummary>,
            obj({totals, std::string("\"servers\":[") + obj({kEntry, entry_extra}) + "]"}), ok};
}
RecordCase article(std::string name, std::string_view extra, bool ok) {
    return {std::move(name), reads<NewsArticleItem>, obj({kArticle, extra}), ok};
}
// Takes all the members rather than an extra, because the cases also drop or change required ones.
RecordCase storage(std::string name, std::string_view members, bool ok) {
    return {std::move(name), reads<StorageConfig>, obj({members}), ok};
}
RecordCase auth(std::string name, std::string_view members, bool ok) {
    return {std::move(name), reads<AuthResponse>, obj({members}), ok};
}

// Integers are judged by their spelling as well as their range: 4.0 and 4e0 are refused although
// their value is 4. The 32-bit members take -2147483648 to 2147483647, so even a negative
// maxPlayers passes; id is 64-bit, so 9223372036854775807 passes and one more fails. Repeating a
// known key fails even if the first value was null, while unknown keys may repeat. Null means
// absent for optional members such as eyebrow, but mods and addon refuse it although they may be
// left out. "Status" passes because kRow also holds "status".
INSTANTIATE_TEST_SUITE_P(
    Catalogue, RecordReading,
    ::testing::Values(
        row("row with the eight required members", "", true),
        row("unknown member of any value", R"("tags":[1,2],"x":{"y":null})", true),
        row("unknown key twice", R"("x":1,"x":2)", true),
        row("known key twice", R"("slug":"t")", false),
        row("known key twice, first null", R"("eyebrow":null,"eyebrow":"E")", false),
        row("optional null is absent", R"("eyebrow":null,"minimumRamGb":null,"isOnline":null)", true),
        row("key differing in case is unknown", R"("Status":1)", true),
        row("i32 largest", R"("minimumRamGb":2147483647)", true),
        row("i32 smallest", R"("maxPlayers":-2147483648)", true),
        row("i32 one above", R"("minimumRamGb":2147483648)", false),
        row("i32 one below", R"("onlinePlayers":-2147483649)", false),
        row("3000000000 for a 32-bit member", R"("minimumRamGb":3000000000)", false),
        row("integer with a fraction", R"("minimumRamGb":4.0)", false),
        row("integer with an exponent", R"("minimumRamGb":4e0)", false),
        row("integer as a string", R"("minimumRamGb":"4")", false),
        row("flag as a number", R"("isOnline":1)", false),
        row("flag as a string", R"("online":"true")", false),
        RecordCase{"row without summary", reads<CatalogServerItem>,
                   R"({"id":1,"slug":"s","name":"N","minecraftVersion":"v","status":"x","serverMode":"m","difficulty":"d"})",
                   false},
        RecordCase{"required null", reads<CatalogServerItem>,
                   R"({"id":1,"slug":null,"name":"N","summary":"S","minecraftVersion":"v","status":"x","serverMode":"m","difficulty":"d"})",
                   false},
        RecordCase{"i64 largest id", reads<CatalogServerItem>,
                   R"({"id":9223372036854775807,"slug":"s","name":"N","summary":"S","minecraftVersion":"v","status":"x","serverMode":"m","difficulty":"d"})",
                   true},
        RecordCase{"i64 one above", reads<CatalogServerItem>,
                   R"({"id":9223372036854775808,"slug":"s","name":"N","summary":"S","minecraftVersion":"v","status":"x","serverMode":"m","difficulty":"d"})",
                   false},
        RecordCase{"an array, not an object", reads<CatalogServerItem>, R"([1,"s"])", false},
        RecordCase{"empty catalogue", reads<std::vector<CatalogServerItem>>, "[]", true},
        RecordCase{"one faulty row fails the catalogue", reads<std::vector<CatalogServerItem>>,
                   "[" + obj({kRow}) + "," + obj({kRow, R"("id":"2")"}) + "]", false},
        RecordCase{"page without mods", reads<CatalogServerDetail>, obj({kRow}), true},
        RecordCase{"mods null", reads<CatalogServerDetail>, obj({kRow, R"("mods":null)"}), false},
        RecordCase{"page with wipe date, border and colour", reads<CatalogServerDetail>,
                   obj({kRow, R"("lastWipeDate":"2024-01-01","mapSizeBlocks":5000,"accentColor":"#fff")"}), true},
        mod("mod with its four required members", "", true),
        mod("mod with an extra member", R"("tags":[1,2])", true),
        mod("addon null", R"("addon":null)", false),
        mod("defaultEnabled as a string", R"("defaultEnabled":"yes")", false),
        mod("slug twice", R"("slug":"jei2")", false),
        mod("parentModId beyond i64", R"("parentModId":18446744073709551615)", false),
        RecordCase{"mod with Slug for slug", reads<CatalogServerDetail>,
                   obj({kRow, R"("mods":[{"id":7,"Slug":"jei","name":"JEI","summary":"R"}])"}), false}));

// 3000000000 lies above 2147483647, so it tells the widths apart: accepted for
// totalCommunityPlayers, refused for totalServers. servers must be present but may be empty; null
// does not stand for an empty list. onlinePlayers is required in an entry, though a catalogue row
// may leave it out. In "onlinePlayers twice" kEntry has already given 1, so the null behind it is
// a repetition. lastPingAt is a text, so a bare number is refused.
INSTANTIATE_TEST_SUITE_P(
    Monitoring, RecordReading,
    ::testing::Values(
        summary("summary with one entry", kTotals, "", true),
        RecordCase{"no servers", reads<MonitoringSummary>, obj({kTotals, R"("servers":[])"}), true},
        RecordCase{"servers null", reads<MonitoringSummary>, obj({kTotals, R"("servers":null)"}), false},
        RecordCase{"servers missing", reads<MonitoringSummary>, obj({kTotals}), false},
        summary("without measuredAt, with optional texts null", kTotals, R"("lastPingAt":null,"isOnline":null)", true),
        summary("community total is 64-bit",
                R"("totalOnlinePlayers":1,"totalMaxPlayers":2,"totalServers":3,"onlineServersCount":1,"totalCommunityPlayers":3000000000)",
                "", true),
        summary("server total is 32-bit",
                R"("totalOnlinePlayers":1,"totalMaxPlayers":2,"totalServers":3000000000,"onlineServersCount":1,"totalCommunityPlayers":1)",
                "", false),
        summary("without the unused community total",
                R"("totalOnlinePlayers":1,"totalMaxPlayers":2,"totalServers":3,"onlineServersCount":1)", "", false),
        RecordCase{"entry without recordPlayers", reads<MonitoringSummary>,
                   obj({kTotals,
                        R"("servers":[{"id":1,"slug":"s","name":"N","status":"x","onlinePlayers":1,"maxPlayers":2}])"}),
                   false},
        summary("onlinePlayers twice", kTotals, R"("onlinePlayers":null)", false),
        RecordCase{"onlinePlayers null", reads<MonitoringSummary>,
                   obj({kTotals,
                        R"("servers":[{"id":1,"slug":"s","name":"N","status":"x","onlinePlayers":null,"maxPlayers":2,"recordPlayers":3}])"}),
                   false},
        summary("lastPingAt as a number", kTotals, R"("lastPingAt":1700000000)", false)));

// id is signed 64-bit and total unsigned 64-bit: 9223372036854775808 is one too many for an id,
// while total goes up to 18446744073709551615 and refuses -1. That largest total comes with an
// empty items list, so the two are not checked against each other. The members other than id, slug
// and title may be null. In the last case the first article is good and the second lacks its
// title, which fails the whole page.
INSTANTIATE_TEST_SUITE_P(
    News, RecordReading,
    ::testing::Values(
        article("article with id, slug and title", "", true),
        article("optional members null", R"("summary":null,"body":null,"imageUrl":null,"published":null,"publishedAt":null)",
                true),
        article("published as a string", R"("published":"yes")", false),
        article("title twice", R"("title":"U")", false),
        article("unknown member of any value", R"("tags":{"a":[1]})", true),
        RecordCase{"without title", reads<NewsArticleItem>, R"({"id":1,"slug":"a"})", false},
        RecordCase{"id as a string", reads<NewsArticleItem>, R"({"id":"1","slug":"a","title":"T"})", false},
        RecordCase{"id with a fraction", reads<NewsArticleItem>, R"({"id":1.5,"slug":"a","title":"T"})", false},
        RecordCase{"id beyond i64", reads<NewsArticleItem>, R"({"id":9223372036854775808,"slug":"a","title":"T"})",
                   false},
        RecordCase{"slug null", reads<NewsArticleItem>, R"({"id":1,"slug":null,"title":"T"})", false},
        RecordCase{"empty page", reads<NewsListResponse>, R"({"items":[],"total":0})", true},
        RecordCase{"total the largest u64", reads<NewsListResponse>, R"({"items":[],"total":18446744073709551615})",
                   true},
        RecordCase{"negative total", reads<NewsListResponse>, R"({"items":[],"total":-1})", false},
        RecordCase{"items null", reads<NewsListResponse>, R"({"items":null,"total":0})", false},
        RecordCase{"one faulty article fails the page", reads<NewsListResponse>,
                   std::string(R"({"items":[)") + obj({kArticle}) + R"(,{"id":2,"slug":"b"}],"total":2})", false}));

// An accessKey and a secretKey do not stand in for a missing downloadAuthPassword: the four
// members of kStorage are required whatever else is there. Null is accepted for s3Region but not
// for windowsUrl, although an empty object is accepted for the downloads; leaving a key out and
// giving it null are different things there. The linuxUrl case repeats the same value, so it is
// the repetition that is refused and not a conflict.
INSTANTIATE_TEST_SUITE_P(
    Storage, RecordReading,
    ::testing::Values(
        storage("only the four required members", kStorage, true),
        storage("keys given, password missing",
                R"("s3Url":"u","downloadAuthRequired":true,"downloadAuthUsername":"u","accessKey":"a","secretKey":"s")",
                false),
        storage("region null", std::string(kStorage) + R"(,"s3Region":null)", true),
        storage("downloadAuthRequired as a string",
                R"("s3Url":"u","downloadAuthRequired":"true","downloadAuthUsername":"u","downloadAuthPassword":"p")", false),
        storage("downloadAuthUsername null",
                R"("s3Url":"u","downloadAuthRequired":true,"downloadAuthUsername":null,"downloadAuthPassword":"p")", false),
        storage("unknown member of any value", std::string(kStorage) + R"(,"extra":{"a":[1,2]})", true),
        storage("s3Url twice", std::string(kStorage) + R"(,"s3Url":"v")", false),
        RecordCase{"downloads from an empty object", reads<LauncherDownloads>, "{}", true},
        RecordCase{"windowsUrl null", reads<LauncherDownloads>, R"({"windowsUrl":null})", false},
        RecordCase{"windowsUrl a number", reads<LauncherDownloads>, R"({"windowsUrl":5})", false},
        RecordCase{"linuxUrl twice", reads<LauncherDownloads>, R"({"linuxUrl":"a","linuxUrl":"a"})", false}));

// The fragments are joined by hand, so each added piece brings its own commas. AccessToken with a
// capital counts as unknown and is skipped, and the case fails because accessToken is then
// missing. privilege may be null or absent but, when given, must be a text. A fault inside the
// profile refuses the whole sign-in answer, and so does a repeated accessToken even with an equal
// value.
INSTANTIATE_TEST_SUITE_P(
    Account, RecordReading,
    ::testing::Values(
        auth("every key, unknown ones too, bare profile", std::string(kTokens) + "," + std::string(kProfile) + R"(,"x":[1])",
             true),
        auth("privilege null", std::string(kTokens) + R"(,"profile":{"id":"u","name":"b","privilege":null})", true),
        auth("privilege a number", std::string(kTokens) + R"(,"profile":{"id":"u","name":"b","privilege":5})", false),
        auth("without refreshTokenExpiresAt",
             R"("accessToken":"a","refreshToken":"r","clientToken":"c","accessTokenExpiresAt":"t1")" + std::string(",") +
                 std::string(kProfile),
             false),
        auth("profile null", std::string(kTokens) + R"(,"profile":null)", false),
        auth("profile missing", kTokens, false),
        auth("profile without id", std::string(kTokens) + R"(,"profile":{"name":"b"})", false),
        auth("profile without name", std::string(kTokens) + R"(,"profile":{"id":"u"})", false),
        auth("accessToken twice, equal", std::string(kTokens) + R"(,"accessToken":"a",)" + std::string(kProfile), false),
        auth("AccessToken instead of accessToken",
             R"("AccessToken":"a","refreshToken":"r","clientToken":"c","accessTokenExpiresAt":"t1","refreshTokenExpiresAt":"t2",)" +
                 std::string(kProfile),
             false)));

// json::Value sets no shape for data, so the cases that use it are refused for the envelope's own
// members. Missing data and null data are both accepted, so whoever reads an envelope has to
// expect none. message must be there, though it may be empty. code is a 32-bit integer: 2147483648
// is one too many, and 200.5 is refused. The last text is valid JSON, a bare string, and fails for
// not being an object.
INSTANTIATE_TEST_SUITE_P(
    Envelope, RecordReading,
    ::testing::Values(
        RecordCase{"data null", reads<ApiEnvelope<NewsArticleItem>>, R"({"code":200,"message":"","data":null})", true},
        RecordCase{"data missing", reads<ApiEnvelope<NewsArticleItem>>, R"({"code":200,"message":""})", true},
        RecordCase{"data not the record", reads<ApiEnvelope<NewsArticleItem>>, R"({"code":200,"message":"","data":5})",
                   false},
        RecordCase{"data twice", reads<ApiEnvelope<json::Value>>, R"({"code":200,"message":"","data":1,"data":1})",
                   false},
        RecordCase{"without message", reads<ApiEnvelope<json::Value>>, R"({"code":200,"data":[]})", false},
        RecordCase{"message null", reads<ApiEnvelope<json::Value>>, R"({"code":200,"message":null})", false},
        RecordCase{"code a string", reads<ApiEnvelope<json::Value>>, R"({"code":"200","message":""})", false},
        RecordCase{"code a fraction", reads<ApiEnvelope<json::Value>>, R"({"code":200.5,"message":""})", false},
        RecordCase{"code beyond i32", reads<ApiEnvelope<json::Value>>, R"({"code":2147483648,"message":""})", false},
        RecordCase{"valid JSON, not an object", reads<ApiEnvelope<json::Value>>, R"("code")", false}));

// ---- every member read into its field ----

// A reader that misspells a key skips that member as unknown and leaves its field at the default, which the
// accept-or-refuse rows above cannot see. Each row here gives every member of a record a value unlike its
// default and unlike the other members', and compares the whole record read with the record expected.
struct FullCase {
    std::string name;
    std::string json;
    std::function<std::string(std::string_view)> mismatch;  // "" when the text reads as the expected record
};
void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

// Hides the record type behind a function from text to message, so one fixture serves different
// records. T needs operator== and must be copyable, since std::function demands a copyable
// closure.
template <class T>
FullCase full(std::string name, std::string json, T expected) {
    return {std::move(name), std::move(json), [expected = std::move(expected)](std::string_view text) -> std::string {
                auto got = json::read<T>(text);
                if (!got) return "refused: " + got.error().text();
                // The whole record is compared at once, so the message cannot say which field
                // differs; the JSON printed by the test is the place to start.
                return *got == expected ? "" : "a field differs from the member given for it";
            }};
}

class FullRecord : public ::testing::TestWithParam<FullCase> {};
TEST_P(FullRecord, ReadsEveryMemberIntoItsField) {
    EXPECT_EQ(GetParam().mismatch(GetParam().json), "") << GetParam().json;
}

// No outer braces: the suite adds them. isOnline and online have opposite values, so reading one
// into the other's field shows up, and the same goes for the RAM sizes 6 and 8.
const std::string kFullRow =
    R"("id":101,"slug":"row-slug","name":"Row name","eyebrow":"Row eyebrow","summary":"Row summary",)"
    R"("description":"Row description","heroImageUrl":"/images/row-hero.png","minecraftVersion":"1.20.1",)"
    R"("status":"ONLINE","serverMode":"pve","difficulty":"hard","minimumRamGb":6,"recommendedRamGb":8,)"
    R"("isOnline":true,"online":false,"onlinePlayers":17,"maxPlayers":200,"modsCount":42)";
// Each flag has the opposite of its default: required and defaultEnabled are true when missing and
// therefore false here, while the other four are false when missing and true here. A flag whose
// key is misspelt in the reader thus keeps the wrong value.
const std::string kFullMod =
    R"({"id":7,"slug":"mod-slug","name":"Mod name","summary":"Mod summary","description":"Mod description",)"
    R"("iconUrl":"/icons/mod.png","minecraftVersion":"1.19.2","loader":"Fabric","parentModId":3,"addon":true,)"
    R"("custom":true,"active":true,"optional":true,"required":false,"defaultEnabled":false})";
// The online flags stand the other way round from kFullRow. The three player counts and the two
// times all differ, so a swap within either group is seen.
const std::string kFullEntry =
    R"({"id":101,"slug":"entry-slug","name":"Entry name","status":"MAINTENANCE","isOnline":false,"online":true,)"
    R"("onlinePlayers":12,"maxPlayers":100,"recordPlayers":150,"recordPlayersAt":"2024-02-01T10:00:00Z",)"
    R"("lastPingAt":"2024-03-01T12:00:00Z"})";
const std::string kFullArticle =
    R"({"id":55,"slug":"article-slug","title":"Article title","summary":"Article summary","body":"Article body",)"
    R"("imageUrl":"/images/article.png","published":true,"publishedAt":"2024-04-01T09:30:00Z"})";
const std::string kFullProfile =
    R"({"id":"player-id","name":"bob","headUrl":"https://example.org/head.png",)"
    R"("skinUrl":"https://example.org/skin.png","privilege":"VIP"})";

// What kFullMod must read as. A field left out here takes its default, and so does one whose key
// is missing from the text; a new member is therefore tested only once it stands in both.
// Designated initialisers have to follow the order in which the struct declares its fields.
const CatalogModItem kMod7{.id = 7,
                           .slug = "mod-slug",
                           .name = "Mod name",
                           .summary = "Mod summary",
                           .description = "Mod description",
                           .icon_url = "/icons/mod.png",
                           .minecraft_version = "1.19.2",
                           .loader = "Fabric",
                           .parent_mod_id = 3,
                           .addon = true,
                           .custom = true,
                           .active = true,
                           .optional = true,
                           .required = false,
                           .default_enabled = false};
// Must be changed together with kFullArticle: the pair serves the article, the news page and the
// envelope cases, so a change to one alone fails all three.
const NewsArticleItem kArticle55{.id = 55,
                                 .slug = "article-slug",
                                 .title = "Article title",
                                 .summary = "Article summary",
                                 .body = "Article body",
                                 .image_url = "/images/article.png",
                                 .published = true,
                                 .published_at = "2024-04-01T09:30:00Z"};

// The server page is spelled out instead of reusing kFullRow, because it has members of its own,
// such as lastWipeDate and mapSizeBlocks. The mod, the monitoring entry and the profile are filled
// in as well, which shows that members of nested records reach their fields. totalCommunityPlayers
// is 3000000000, above the 32-bit range, so a narrowed value would not compare equal. The news
// page states a total of 31 with a single item, so total has to come from the text and not from
// the length of the list.
INSTANTIATE_TEST_SUITE_P(
    Records, FullRecord,
    ::testing::Values(
        full("catalogue row", "{" + kFullRow + "}",
             CatalogServerItem{.id = 101,
                               .slug = "row-slug",
                               .name = "Row name",
                               .eyebrow = "Row eyebrow",
                               .summary = "Row summary",
                               .description = "Row description",
                               .hero_image_url = "/images/row-hero.png",
                               .minecraft_version = "1.20.1",
                               .status = "ONLINE",
                               .server_mode = "pve",
                               .difficulty = "hard",
                               .minimum_ram_gb = 6,
                               .recommended_ram_gb = 8,
                               .is_online = true,
                               .online = false,
                               .online_players = 17,
                               .max_players = 200,
                               .mods_count = 42}),
        full("server page with a mod",
             R"({"id":102,"slug":"page-slug","name":"Page name","eyebrow":"Page eyebrow","summary":"Page summary",)"
             R"("description":"Page description","heroImageUrl":"/images/page-hero.png","minecraftVersion":"1.18.2",)"
             R"("status":"COMING_SOON","serverMode":"pvp","difficulty":"easy","lastWipeDate":"2024-01-15",)"
             R"("mapSizeBlocks":5000,"additionalWorldsSizeBlocks":3000,"minimumRamGb":5,"recommendedRamGb":9,)"
             R"("accentColor":"#ff8800","mods":[)" + kFullMod + "]}",
             CatalogServerDetail{.id = 102,
                                 .slug = "page-slug",
                                 .name = "Page name",
                                 .eyebrow = "Page eyebrow",
                                 .summary = "Page summary",
                                 .description = "Page description",
                                 .hero_image_url = "/images/page-hero.png",
                                 .minecraft_version = "1.18.2",
                                 .status = "COMING_SOON",
                                 .server_mode = "pvp",
                                 .difficulty = "easy",
                                 .last_wipe_date = "2024-01-15",
                                 .map_size_blocks = 5000,
                                 .additional_worlds_size_blocks = 3000,
                                 .minimum_ram_gb = 5,
                                 .recommended_ram_gb = 9,
                                 .accent_color = "#ff8800",
                                 .mods = {kMod7}}),
        full("monitoring with an entry",
             R"({"totalOnlinePlayers":12,"totalMaxPlayers":100,"totalServers":3,"onlineServersCount":2,)"
             R"("totalCommunityPlayers":3000000000,"measuredAt":"2024-03-01T12:00:05Z","servers":[)" + kFullEntry + "]}",
             MonitoringSummary{.total_online_players = 12,
                               .total_max_players = 100,
                               .total_servers = 3,
                               .online_servers_count = 2,
                               .total_community_players = 3000000000,
                               .measured_at = "2024-03-01T12:00:05Z",
                               .servers = {ServerMonitoringItem{.id = 101,
                                                                .slug = "entry-slug",
                                                                .name = "Entry name",
                                                                .status = "MAINTENANCE",
                                                                .is_online = false,
                                                                .online = true,
                                                                .online_players = 12,
                                                                .max_players = 100,
                                                                .record_players = 150,
                                                                .record_players_at = "2024-02-01T10:00:00Z",
                                                                .last_ping_at = "2024-03-01T12:00:00Z"}}}),
        full("news article", kFullArticle, kArticle55),
        full("news page", R"({"items":[)" + kFullArticle + R"(],"total":31})",
             NewsListResponse{.items = {kArticle55}, .total = 31}),
        full("storage settings",
             R"({"s3Url":"https://s3.example.org/bucket","s3Region":"eu-west-1","s3Bucket":"bucket",)"
             R"("downloadAuthRequired":true,"downloadAuthUsername":"download-user","downloadAuthPassword":"download-pass",)"
             R"("accessKey":"access-key","secretKey":"secret-key","authlibInjectorPath":"launcher/authlib/agent.jar",)"
             R"("authlibInjectorUrl":"https://example.org/agent.jar"})",
             StorageConfig{.s3_url = "https://s3.example.org/bucket",
                           .s3_region = "eu-west-1",
                           .s3_bucket = "bucket",
                           .download_auth_required = true,
                           .download_auth_username = "download-user",
                           .download_auth_password = "download-pass",
                           .access_key = "access-key",
                           .secret_key = "secret-key",
                           .authlib_injector_path = "launcher/authlib/agent.jar",
                           .authlib_injector_url = "https://example.org/agent.jar"}),
        full("launcher downloads",
             R"({"windowsUrl":"https://example.org/l.exe","linuxUrl":"https://example.org/l.AppImage",)"
             R"("macosUrl":"https://example.org/l.dmg"})",
             LauncherDownloads{.windows_url = "https://example.org/l.exe",
                               .linux_url = "https://example.org/l.AppImage",
                               .macos_url = "https://example.org/l.dmg"}),
        full("sign-in answer with its profile",
             R"({"accessToken":"access","refreshToken":"refresh","clientToken":"client",)"
             R"("accessTokenExpiresAt":"2024-05-01T00:00:00Z","refreshTokenExpiresAt":"2024-06-01T00:00:00Z",)"
             R"("profile":)" + kFullProfile + "}",
             AuthResponse{.access_token = "access",
                          .refresh_token = "refresh",
                          .client_token = "client",
                          .access_token_expires_at = "2024-05-01T00:00:00Z",
                          .refresh_token_expires_at = "2024-06-01T00:00:00Z",
                          .profile = Profile{.id = "player-id",
                                             .name = "bob",
                                             .head_url = "https://example.org/head.png",
                                             .skin_url = "https://example.org/skin.png",
                                             .privilege = "VIP"}}),
        full("envelope", R"({"code":201,"message":"created","data":)" + kFullArticle + "}",
             ApiEnvelope<NewsArticleItem>{.code = 201, .message = "created", .data = kArticle55})));

// ---- values that reading gives ----

TEST(CatalogueValues, MissingMembersTakeTheirDefaults) {
    auto row = json::read<CatalogServerItem>(obj({kRow}));
    ASSERT_TRUE(row.ok());
    // An optional in a condition asks whether it holds a value, so is_online must be absent here,
    // not merely false. One field that took a value would make the whole expression true.
    EXPECT_FALSE(row->eyebrow || row->description || row->hero_image_url || row->minimum_ram_gb ||
                 row->recommended_ram_gb || row->is_online || row->online || row->online_players || row->max_players);

    auto page = json::read<CatalogServerDetail>(obj({kRow, std::string("\"mods\":[") + obj({kMod}) + "]"}));
    ASSERT_TRUE(page.ok());
    // Stops the test before the index below can reach into an empty list.
    ASSERT_EQ(page->mods.size(), 1u);
    const auto& m = page->mods[0];
    // The flags of a mod are plain values with defaults, unlike the optional ones of a row: a mod
    // that comes without flags counts as required and enabled by default.
    EXPECT_TRUE(m.required && m.default_enabled);
    EXPECT_FALSE(m.addon || m.custom || m.active || m.optional);
    EXPECT_FALSE(m.description || m.loader || m.minecraft_version || m.parent_mod_id);
}

// 9007199254740993 is 2 to the 53rd plus one, the first positive whole number a double cannot
// hold. An id read by way of a double would come out as 9007199254740992.
TEST(CatalogueValues, LargeIdReadsExactly) {
    auto row = json::read<CatalogServerItem>(
        R"({"id":9007199254740993,"slug":"s","name":"N","summary":"S","minecraftVersion":"v","status":"x","serverMode":"m","difficulty":"d","description":""})");
    ASSERT_TRUE(row.ok());
    EXPECT_EQ(row->id, 9007199254740993LL);
    EXPECT_EQ(row->description, "");  // an empty text is present, not absent
}

TEST(CatalogueValues, ErrorNamesTheRecordAndTheKey) {
    auto page = json::read<CatalogServerDetail>(obj({kRow, R"("mods":[{"id":1,"slug":"a","name":"n","summary":"s"},{"id":2}])"}));
    ASSERT_FALSE(page.ok());
    // The record named is the type that was asked for, not the mod type in which the fault lies;
    // the way to the fault is in key.
    EXPECT_EQ(page.error().record, "struct CatalogServerDetail");
    // Indexes count from 0, so mods[1] is the second mod. It has only its id, and of the three
    // missing members slug is the one reported.
    EXPECT_EQ(page.error().key, "mods[1].slug");
}

TEST(StorageValues, MissingRegionAndAgentKeyAreAbsent) {
    auto c = json::read<StorageConfig>(obj({kStorage}));
    ASSERT_TRUE(c.ok());
    EXPECT_FALSE(c->s3_region || c->authlib_injector_path || c->access_key || c->secret_key);
    // An empty text is kept as a value. Comparing the optional with "" below holds only if it is
    // present, so this tells an empty region from a missing one.
    auto empty_region = json::read<StorageConfig>(obj({kStorage, R"("s3Region":"")"}));
    ASSERT_TRUE(empty_region.ok());
    EXPECT_EQ(empty_region->s3_region, "");
}

// ---- the storage key pair ----

struct CredentialCase {
    std::string name;
    std::optional<std::string> access_key, secret_key;
    std::string username, password;
    // None when either half is missing: a lone user or a lone secret gives no pair.
    std::optional<std::pair<std::string, std::string>> pair;
};
void PrintTo(const CredentialCase& c, std::ostream* os) { *os << c.name; }

class StorageCredentials : public ::testing::TestWithParam<CredentialCase> {};

TEST_P(StorageCredentials, PicksEachMemberOnItsOwn) {
    const auto& p = GetParam();
    StorageConfig c;
    c.access_key = p.access_key;
    c.secret_key = p.secret_key;
    c.download_auth_username = p.username;
    c.download_auth_password = p.password;
    auto got = c.s3_credentials();
    // Stops on a difference, so that p.pair is known to hold a value wherever got does and may be
    // dereferenced below.
    ASSERT_EQ(got.has_value(), p.pair.has_value());
    if (got) {
        EXPECT_EQ(got->first, p.pair->first);
        EXPECT_EQ(got->second, p.pair->second);
    }
}

using Pair = std::pair<std::string, std::string>;
INSTANTIATE_TEST_SUITE_P(
    Pairs, StorageCredentials,
    ::testing::Values(CredentialCase{"download texts, trimmed", {}, {}, " user ", "\tpass\n", Pair{"user", "pass"}},
                      CredentialCase{"keys win", "AK", "SK", "user", "pass", Pair{"AK", "SK"}},
                      CredentialCase{"blank access key falls back", "   ", "SK", " user", "pass", Pair{"user", "SK"}},
                      CredentialCase{"access key with the download password", " AK ", {}, "user", " pass ",
                                     Pair{"AK", "pass"}},
                      CredentialCase{"download user with the secret key", {}, "SK", "user", "", Pair{"user", "SK"}},
                      CredentialCase{"no access key at all", " ", "SK", "\u3000", "pass", std::nullopt},
                      CredentialCase{"no secret at all", "AK", "", "user", " ", std::nullopt}));

// ---- request bodies ----

struct BodyCase {
    std::string name;
    std::string written, expected;
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class RequestBody : public ::testing::TestWithParam<BodyCase> {};

// Compares bytes and not parsed JSON, so a change of member order, an added blank or another way
// of escaping fails although the meaning is the same.
TEST_P(RequestBody, IsCompactInItsFixedOrder) { EXPECT_EQ(GetParam().written, GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestBody,
    ::testing::Values(
        BodyCase{"login", to_json(LoginRequest{"bob", "pw", "ct"}),
                 R"({"username":"bob","password":"pw","clientToken":"ct"})"},
        BodyCase{"login with an empty password", to_json(LoginRequest{"bob", "", "ct"}),
                 R"({"username":"bob","password":"","clientToken":"ct"})"},
        BodyCase{"login with quotes and Cyrillic", to_json(LoginRequest{"Вася", "p\"w\\", "c"}),
                 R"({"username":"Вася","password":"p\"w\\","clientToken":"c"})"},
        BodyCase{"refresh", to_json(RefreshRequest{"rt", "ct"}), R"({"refreshToken":"rt","clientToken":"ct"})"},
        BodyCase{"logout", to_json(LogoutRequest{"rt"}), R"({"refreshToken":"rt"})"}));

// ---- debug forms ----

template <class T>
std::string debug_form(const T& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// The values to be hidden all end in SECRET, the download user name among them, so a single search
// over the five joined forms finds a leak in any of them.
TEST(DebugForms, HideEveryCredential) {
    StorageConfig c;
    c.s3_url = "https://s3.local/bucket";
    c.download_auth_username = "USERSECRET";
    c.download_auth_password = "PASSSECRET";
    c.access_key = "AKSECRET";
    c.secret_key = "SKSECRET";
    // Filled by position: access token, refresh token, client token, the two expiry times, then
    // the profile, whose empty braces leave the head, skin and privilege absent. Reordering the
    // text fields of the struct would silently put the secrets into other fields.
    AuthResponse a{"ATSECRET", "RTSECRET", "client-1", "t1", "t2", Profile{"u1", "bob", {}, {}, {}}};
    std::string all = debug_form(c) + debug_form(a) + debug_form(LoginRequest{"bob", "PWSECRET", "client-1"}) +
                      debug_form(RefreshRequest{"RTSECRET", "client-1"}) + debug_form(LogoutRequest{"RTSECRET"});
    EXPECT_EQ(all.find("SECRET"), std::string::npos) << all;
    // The storage address and the user name have to stay readable, so forms that print nothing at
    // all do not pass.
    EXPECT_NE(all.find("https://s3.local/bucket"), std::string::npos);
    EXPECT_NE(all.find("bob"), std::string::npos);
}

}  // namespace
}  // namespace qm
