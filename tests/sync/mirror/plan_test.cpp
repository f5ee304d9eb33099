// The mirror's plan from the eight listings and the local folder: which listing feeds which folder, the client
// jar, the build folder's own objects winning, the mods, no-overwrite files and unsafe keys.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <span>

#include "support/support.hpp"
#include "sync/client_mirror.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using sync::ClientListing;

// Builds listings and a temporary folder from a table of cases, has plan_client_files turn them
// into a plan, and compares the downloads, the provided paths and the removals. Each case is run
// twice, once with the plan checking the files on disk and once with answers that
// check_listing_page has put into a ListingChecks before; both must give the same plan. Two plain
// tests cover what the table cannot express: a mods folder that is a link, and a download already
// under way. The last test pins the prefixes that the others reach through kPrefixes.
const auto kPrefixes = sync::client_listing_prefixes("1.0", "srv");

// The same number picks the slot in the listings and in kPrefixes, so the enum's values must
// follow the order of the prefixes from 0 up; the page loops below cast the other way.
std::size_t at(ClientListing l) { return static_cast<std::size_t>(l); }

struct Listed {
    ClientListing listing;
    // A leading "!" marks a whole key: the test strips the mark and adds no prefix, so
    // "!other/x.jar" is listed as "other/x.jar", outside the Libraries prefix.
    std::string rest;  // the key less the listing's prefix
    std::uint64_t size = 1;
    std::string etag = "";
};

struct PlanCase {
    std::string name;
    std::vector<Listed> objects;
    std::vector<std::pair<std::string, std::string>> local;  // relative path, bytes
    std::vector<sync::RequiredModEntry> required;
    std::vector<sync::OptionalModEntry> optional;
    std::map<std::string, bool> choices;
    Strings downloads;  // "relative path <- key", in plan order
    // Must be written in sorted order here, because the test sorts the plan's side alone before
    // comparing.
    Strings expected;   // the set of provided paths, sorted
    Strings removed;    // relative paths of disabled mods to delete
};
// GoogleTest finds this through the argument's namespace and prints the sentence with a failure;
// the generated test names hold no more than "case" and an index.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// The id doubles as display name and file stem. Without a key the plan falls back to one built
// from version and file: optional_mod("on", true) becomes "mods/on.jar <-
// launcher/mods/1.0/on.jar". A key of blanks counts as none.
sync::OptionalModEntry optional_mod(std::string id, bool on, std::optional<std::string> key = std::nullopt) {
    sync::OptionalModEntry m;
    m.id = id;
    m.name = id;
    m.file_name = id + ".jar";
    m.default_enabled = on;
    m.s3_key = std::move(key);
    return m;
}

class PlanClientFiles : public ::testing::TestWithParam<PlanCase> {};

// Both passes use one folder, so planning must leave the disk alone: a file deleted or written by
// the first would change the answers of the second.
TEST_P(PlanClientFiles, Plans) {
    const auto& c = GetParam();
    test::TempDir dir;
    for (const auto& [rel, bytes] : c.local) test::write_file(dir / rel, bytes);
    std::array<std::vector<sync::S3ObjectItem>, sync::kClientListingCount> listings;
    for (const auto& o : c.objects)
        listings[at(o.listing)].push_back({o.rest.starts_with("!") ? o.rest.substr(1) : kPrefixes[at(o.listing)] + o.rest,
                                           o.size, o.etag});
    sync::ClientManifest manifest;
    manifest.no_overwrite_paths = sync::default_no_overwrite_paths();
    manifest.required_mods = c.required;
    manifest.optional_mods = c.optional;

    auto verify = [&](const sync::ClientPlan& plan) {
        Strings downloads;
        for (const auto& q : plan.downloads) {
            downloads.push_back(q.label + " <- " + q.key);
            EXPECT_EQ(q.target, dir / q.label);
        }
        EXPECT_EQ(downloads, c.downloads);
        Strings expected(plan.expected.begin(), plan.expected.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, c.expected);
        Strings removed;
        for (const auto& p : plan.remove) removed.push_back(fs::relative(p, dir.path()).generic_string());
        EXPECT_EQ(removed, c.removed);
    };
    {
        SCOPED_TRACE("every file checked by the plan");
        verify(sync::plan_client_files(listings, kPrefixes, dir.path(), "1.0", manifest, c.choices));
    }
    {
        // The mirror checks each page while the next one is fetched; pages of two objects here, so that the
        // answers must land at the right index.
        SCOPED_TRACE("the listed files checked page by page beforehand");
        sync::ListingChecks checks;
        // A listing of three objects gives pages starting at 0 and 2, of two objects and one. An
        // empty listing gives no page, so the plan must also cope with checks that were handed
        // nothing for it.
        for (std::size_t l = 0; l < sync::kClientListingCount; ++l)
            for (std::size_t first = 0; first < listings[l].size(); first += 2)
                sync::check_listing_page(static_cast<ClientListing>(l), kPrefixes[l], first,
                                         std::span(listings[l]).subspan(first, std::min<std::size_t>(2, listings[l].size() - first)),
                                         dir.path(), manifest, checks);
        verify(sync::plan_client_files(listings, kPrefixes, dir.path(), "1.0", manifest, c.choices, &checks));
    }
}

sync::RequiredModEntry required_mod(std::string file, std::string key) {
    return {"id-" + file, file, file, std::move(key), 0, ""};
}

// Globals of one file are initialised in the order they are defined, so these copies must stay
// below kPrefixes.
const std::string P0 = kPrefixes[0], P1 = kPrefixes[1], P3 = kPrefixes[3], P5 = kPrefixes[5], P6 = kPrefixes[6],
                  P7 = kPrefixes[7];

// The path is normalised but the key stays as stored, since the object is fetched by it: "/c.jar"
// is saved as libraries/c.jar yet asked for with its slash. In the case with the build's object
// already in place, the local copy has one byte; the config listing says 2 and alone would cause a
// download, but the build's 1 matches and cancels it. In the mods case "off" is on by default and
// switched off by choice, so its old jar is removed, while "later", off by default with no file on
// disk, leaves nothing to remove.
INSTANTIATE_TEST_SUITE_P(
    Mirror, PlanClientFiles,
    ::testing::Values(
        PlanCase{"shared libraries win over the version's; 'libraries/' added once, leading slash dropped",
                 {{ClientListing::Libraries, "a.jar"},
                  {ClientListing::Libraries, "libraries/b.jar"},
                  {ClientListing::Libraries, "/c.jar"},
                  {ClientListing::Libraries, "libraries\\d.jar"},
                  {ClientListing::VersionLibraries, "z.jar"}},
                 {}, {}, {}, {},
                 {"libraries/a.jar <- " + P0 + "a.jar", "libraries/b.jar <- " + P0 + "libraries/b.jar",
                  "libraries/c.jar <- " + P0 + "/c.jar", "libraries/d.jar <- " + P0 + "libraries\\d.jar"},
                 {"libraries/a.jar", "libraries/b.jar", "libraries/c.jar", "libraries/d.jar"}},
        PlanCase{"two keys that name one file: one download, of the later key",
                 {{ClientListing::Libraries, "x\\y.jar"}, {ClientListing::Libraries, "x/y.jar"}},
                 {}, {}, {}, {},
                 {"libraries/x/y.jar <- " + P0 + "x/y.jar"},
                 {"libraries/x/y.jar"}},
        PlanCase{"the version's libraries when the shared listing is empty",
                 {{ClientListing::VersionLibraries, "z.jar"}}, {}, {}, {}, {},
                 {"libraries/z.jar <- " + P1 + "z.jar"}, {"libraries/z.jar"}},
        PlanCase{"natives from the first listing that holds any",
                 {{ClientListing::VersionPlatformNatives, "x.so"}, {ClientListing::VersionNatives, "y.so"}}, {}, {},
                 {}, {}, {"natives/x.so <- " + P3 + "x.so"}, {"natives/x.so"}},
        PlanCase{"minecraft.jar wins over client.jar; a jar in a subfolder never counts",
                 {{ClientListing::VersionRoot, "client.jar"},
                  {ClientListing::VersionRoot, "old/minecraft.jar"},
                  {ClientListing::VersionRoot, "minecraft.jar"}},
                 {}, {}, {}, {}, {"minecraft.jar <- " + P5 + "minecraft.jar"}, {"minecraft.jar"}},
        PlanCase{"a client jar of any case is stored as minecraft.jar",
                 {{ClientListing::VersionRoot, "Client.JAR"}, {ClientListing::VersionRoot, "srv/x.jar"}}, {}, {}, {},
                 {}, {"minecraft.jar <- " + P5 + "Client.JAR"}, {"minecraft.jar"}},
        PlanCase{"the build folder's object takes the place of the config listing's; manifests never copied",
                 {{ClientListing::Config, "a.cfg"},
                  {ClientListing::Config, "b.cfg"},
                  {ClientListing::Build, "config/a.cfg"},
                  {ClientListing::Build, "manifest.json"},
                  {ClientListing::Build, "sub/manifest.json"}},
                 {}, {}, {}, {},
                 {"config/a.cfg <- " + P7 + "config/a.cfg", "config/b.cfg <- " + P6 + "b.cfg"},
                 {"config/a.cfg", "config/b.cfg"}},
        PlanCase{"the build folder's object already in place: no download at all for that path",
                 {{ClientListing::Config, "a.cfg", 2}, {ClientListing::Build, "config/a.cfg", 1}},
                 {{"config/a.cfg", "x"}}, {}, {}, {}, {}, {"config/a.cfg"}},
        PlanCase{"keys that would leave the folder, folder markers and keys outside the prefix are skipped",
                 {{ClientListing::Build, "../evil"},
                  {ClientListing::Build, "/abs"},
                  {ClientListing::Build, "a/../../x"},
                  {ClientListing::Config, "../x"},
                  {ClientListing::Libraries, "dir/"},
                  {ClientListing::Libraries, "!other/x.jar"}},
                 {}, {}, {}, {}, {}, {}},
        PlanCase{"an existing no-overwrite file stays; the build's servers.dat is replaced all the same",
                 {{ClientListing::Build, "options.txt", 5}, {ClientListing::Build, "servers.dat", 5}},
                 {{"options.txt", "o"}, {"servers.dat", "s"}}, {}, {}, {},
                 {"servers.dat <- " + P7 + "servers.dat"}, {"options.txt", "servers.dat"}},
        PlanCase{"a plain MD5 tag that differs fetches the file again; a matching or a multipart tag keeps it",
                 {{ClientListing::Libraries, "l.jar", 1, "0cc175b9c0f1b6a831c399e269772661"},
                  {ClientListing::Build, "changed.txt", 1, "0cc175b9c0f1b6a831c399e269772661"},
                  {ClientListing::Build, "same.txt", 1, "0CC175B9C0F1B6A831C399E269772661"},
                  {ClientListing::Build, "multi.txt", 1, "0cc175b9c0f1b6a831c399e269772661-2"}},
                 {{"libraries/l.jar", "b"}, {"same.txt", "a"}, {"changed.txt", "b"}, {"multi.txt", "b"}}, {}, {}, {},
                 {"libraries/l.jar <- " + P0 + "l.jar", "changed.txt <- " + P7 + "changed.txt"},
                 {"changed.txt", "libraries/l.jar", "multi.txt", "same.txt"}},
        PlanCase{"mods: required, optional by choice or default, default key, trimmed key, bad names left out",
                 {}, {{"mods/off.jar", "old"}},
                 {required_mod("r.jar", "k/r"), required_mod("../x.jar", "k/x"), required_mod("a:b.jar", "k/ab")},
                 {optional_mod("on", true), optional_mod("off", true), optional_mod("later", false),
                  optional_mod("chosen", false, "  custom/key  "), optional_mod("blank", true, " ")},
                 {{"off", false}, {"chosen", true}},
                 {"mods/r.jar <- k/r", "mods/on.jar <- launcher/mods/1.0/on.jar", "mods/chosen.jar <- custom/key",
                  "mods/blank.jar <- launcher/mods/1.0/blank.jar"},
                 {"mods/blank.jar", "mods/chosen.jar", "mods/on.jar", "mods/r.jar"},
                 {"mods/off.jar"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The mod is off by default and its jar can be reached as build/mods/off.jar, which in an ordinary
// folder would put it on the removal list. Here the path leads through the link to
// outside/off.jar, so deleting it would destroy a file beyond the build folder.
TEST(PlanClientFiles, ADisabledModIsNeverDeletedThroughALinkedModsFolder) {
    test::TempDir dir;
    test::write_file(dir / "outside" / "off.jar", "the player's own file");
    fs::create_directories(dir / "build");
    fs::create_directory_symlink(dir / "outside", dir / "build" / "mods");
    std::array<std::vector<sync::S3ObjectItem>, sync::kClientListingCount> listings;
    sync::ClientManifest manifest;
    manifest.optional_mods = {optional_mod("off", false)};

    auto plan = sync::plan_client_files(listings, kPrefixes, dir / "build", "1.0", manifest, {});
    EXPECT_TRUE(plan.remove.empty());
}

// The mirror starts the download of a build-folder file as soon as its page is checked; the plan then provides
// the file but holds no entry of its own for it, and drops what an earlier listing planned for that path.
TEST(PlanClientFiles, AFileWhoseDownloadIsUnderWayIsProvidedWithoutAnEntryOfItsOwn) {
    test::TempDir dir;
    std::array<std::vector<sync::S3ObjectItem>, sync::kClientListingCount> listings;
    listings[at(ClientListing::Config)] = {{kPrefixes[at(ClientListing::Config)] + "a.cfg", 1, ""}};
    const std::string build = kPrefixes[at(ClientListing::Build)];
    listings[at(ClientListing::Build)] = {{build + "config/a.cfg", 1, ""}, {build + "b.txt", 1, ""}};
    sync::ClientManifest manifest;
    sync::ListingChecks checks;
    for (std::size_t l = 0; l < sync::kClientListingCount; ++l)
        sync::check_listing_page(static_cast<ClientListing>(l), kPrefixes[l], 0, listings[l], dir.path(), manifest,
                                 checks);
    // One flag for each object of the Build listing, in its order: config/a.cfg at 0 is under way,
    // b.txt at 1 is not. With both false the plan would also hold config/a.cfg from the build
    // prefix, as in the table.
    checks.fetching = {true, false};

    auto plan = sync::plan_client_files(listings, kPrefixes, dir.path(), "1.0", manifest, {}, &checks);
    Strings downloads;
    for (const auto& q : plan.downloads) downloads.push_back(q.label + " <- " + q.key);
    // Both entries for config/a.cfg are gone, the config listing's and the build's; either would
    // write the same target as the running download.
    EXPECT_EQ(downloads, (Strings{"b.txt <- " + build + "b.txt"}));
    Strings expected(plan.expected.begin(), plan.expected.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, (Strings{"b.txt", "config/a.cfg"}));
}

// The positions matter: 0 and 1 are the shared and the version's libraries, 2 to 4 the natives.
// Prefix 5 is the beginning of 1, 3, 4, 6 and 7, so a listing of it can return their keys too, and
// the plan has to ignore jars in subfolders when it looks for the client jar. The literals say
// linux, so they hold only on that platform.
TEST(ClientListingPrefixes, NameThePlatformInTheTwoNativesListings) {
    auto p = sync::client_listing_prefixes("1.20.1", "my-server");
    EXPECT_EQ(p[0], "launcher/libraries/1.20.1/");
    EXPECT_EQ(p[1], "launcher/clients/1.20.1/libraries/");
    EXPECT_EQ(p[2], "launcher/natives/1.20.1/linux/");
    EXPECT_EQ(p[3], "launcher/clients/1.20.1/natives/linux/");
    EXPECT_EQ(p[4], "launcher/clients/1.20.1/natives/");
    EXPECT_EQ(p[5], "launcher/clients/1.20.1/");
    EXPECT_EQ(p[6], "launcher/clients/1.20.1/config/");
    EXPECT_EQ(p[7], "launcher/clients/1.20.1/my-server/");
}

}  // namespace
}  // namespace qm
