/*
 * Fixes the rules for reading a client manifest and for the object keys derived from it. Most
 * reader tests wrap a few members in doc(), which adds the two required keys, and then check
 * either the values read or the key named in the error. Defaults apply only to keys that are
 * absent: a null, a wrong type or a repeated key makes the reader refuse the whole manifest. The
 * remaining tests cover the key of an optional mod, the recognition of manifest keys and the key
 * of a build.
 */
#include "sync/manifest.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qm {
namespace {

using sync::ClientManifest;

// The two keys without which a manifest is refused. It has no braces, so that doc() can add
// further members to the same object.
const std::string kHead = R"("serverSlug": "alpha", "minecraftVersion": "1.20.1")";

// The comma is added only when members follow, since JSON allows none before the closing brace:
// doc("") gives just the two required keys in braces.
std::string doc(std::string_view members) { return "{" + kHead + (members.empty() ? "" : ", ") + std::string(members) + "}"; }

// On failure it reports the reader's error and returns an empty manifest, so the caller's checks
// can go on without reading a value that is not there.
ClientManifest read_ok(const std::string& text) {
    auto m = sync::read_client_manifest(text);
    EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.error());
    return m.ok() ? *m : ClientManifest{};
}

TEST(ClientManifestRead, OnlyTheRequiredKeysGiveTheDefaults) {
    auto m = read_ok(doc(""));
    EXPECT_EQ(m.format_version, 1u);
    EXPECT_EQ(m.server_slug, "alpha");
    EXPECT_EQ(m.minecraft_version, "1.20.1");
    EXPECT_EQ(m.java_version, 17u);
    EXPECT_EQ(m.main_class, "net.minecraft.client.main.Main");
    EXPECT_TRUE(m.jvm_args.empty());
    EXPECT_TRUE(m.client_args.empty());
    // These lists are compared with their order, so reordering a default list fails the test as
    // well as adding or removing an entry.
    EXPECT_EQ(m.protected_paths, (std::vector<std::string>{"mods", "config", "scripts", "kubejs", "defaultconfigs",
                                                           "libraries", "patchouli_books", "openloader"}));
    EXPECT_EQ(m.ignored_paths, (std::vector<std::string>{"options.txt", "optionsof.txt", "saves", "screenshots", "logs",
                                                         "crash-reports", "resourcepacks", "shaderpacks"}));
    EXPECT_EQ(m.no_overwrite_paths, (std::vector<std::string>{"options.txt", "optionsof.txt"}));
    EXPECT_TRUE(m.required_mods.empty());
    EXPECT_TRUE(m.optional_mods.empty());
}

// A given list is not merged with its default: "ignoredPaths": ["saves"] leaves one entry out of
// eight, and an empty list leaves none. Unknown members such as "comment" are skipped whatever
// they contain.
TEST(ClientManifestRead, GivenValuesReplaceTheDefaultsWhole) {
    auto m = read_ok(doc(R"("formatVersion": 3, "javaVersion": 4294967295, "mainClass": "cpw.mods.Launch",
        "jvmArgs": ["-Xss2m"], "clientArgs": ["--tweakClass x"], "protectedPaths": [], "ignoredPaths": ["saves"],
        "noOverwritePaths": [], "comment": {"nested": [1, null]}, "MainClass": "ignored.Main")"));
    EXPECT_EQ(m.format_version, 3u);
    // 4294967295 is 2^32 - 1, the largest value of a 32-bit unsigned number; the refusal cases
    // below use the next one, 4294967296.
    EXPECT_EQ(m.java_version, 4294967295u);
    EXPECT_EQ(m.main_class, "cpw.mods.Launch");
    EXPECT_EQ(m.jvm_args, std::vector<std::string>{"-Xss2m"});
    EXPECT_EQ(m.client_args, std::vector<std::string>{"--tweakClass x"});
    EXPECT_TRUE(m.protected_paths.empty());
    EXPECT_EQ(m.ignored_paths, std::vector<std::string>{"saves"});
    EXPECT_TRUE(m.no_overwrite_paths.empty());
}

// Key names are compared with their case, so "MainClass" leaves the default class in place.
TEST(ClientManifestRead, UnknownSpellingsOfKnownKeysAreIgnored) {
    auto m = read_ok(doc(R"("MainClass": "x.Main", "requiredMods": [
        {"id": "a", "name": "A", "fileName": "a.jar", "s3Key": "k/a.jar", "ETag": "zzz"}])"));
    EXPECT_EQ(m.main_class, "net.minecraft.client.main.Main");
    ASSERT_EQ(m.required_mods.size(), 1u);
    // Only "etag" and "eTag" are read; "ETag" is an unknown key, so the field stays empty and the
    // entry is still accepted.
    EXPECT_EQ(m.required_mods[0].etag, "");
}

// The first entry of each list has what the second lacks, or the other way round, so that both the
// given values and the defaults are checked.
TEST(ClientManifestRead, ModEntriesTakeTheirFieldsAndDefaults) {
    auto m = read_ok(doc(R"("requiredMods": [
          {"id": "jei", "name": "JEI", "fileName": "jei.jar", "s3Key": " k/jei.jar ", "size": 18446744073709551615,
           "eTag": "abc"},
          {"id": "ae", "name": "AE", "fileName": "ae.jar", "s3Key": "k/ae.jar", "etag": "def"}],
        "optionalMods": [
          {"id": "map", "name": "Map", "fileName": "map.jar"},
          {"id": "hud", "name": "HUD", "fileName": "hud.jar", "description": "d", "defaultEnabled": false,
           "s3Key": null, "size": 12, "eTag": "E"}])"));
    ASSERT_EQ(m.required_mods.size(), 2u);
    const auto& jei = m.required_mods[0];
    EXPECT_EQ(jei.id, "jei");
    EXPECT_EQ(jei.name, "JEI");
    EXPECT_EQ(jei.file_name, "jei.jar");
    EXPECT_EQ(jei.s3_key, " k/jei.jar ");  // a required mod's key is used unchanged
    // 2^64 - 1, the largest 64-bit size. It would lose digits if the number passed through a
    // double on the way.
    EXPECT_EQ(jei.size, 18446744073709551615ull);
    EXPECT_EQ(jei.etag, "abc");
    EXPECT_EQ(m.required_mods[1].etag, "def");
    EXPECT_EQ(m.required_mods[1].size, 0u);

    ASSERT_EQ(m.optional_mods.size(), 2u);
    const auto& map = m.optional_mods[0];
    EXPECT_TRUE(map.default_enabled);
    EXPECT_EQ(map.description, "");
    // An optional mod may leave out s3Key, or give null as "hud" does below; both are read as no
    // value. For a required mod the key has to be there.
    EXPECT_FALSE(map.s3_key.has_value());
    EXPECT_EQ(map.etag, "");
    const auto& hud = m.optional_mods[1];
    EXPECT_FALSE(hud.default_enabled);
    EXPECT_EQ(hud.description, "d");
    EXPECT_FALSE(hud.s3_key.has_value());
    EXPECT_EQ(hud.size, 12u);
    EXPECT_EQ(hud.etag, "E");
}

struct FailCase {
    std::string name;
    std::string text;
    // Usually the key or its path, such as requiredMods[0].s3Key. An empty text is found in every
    // string, so the "not JSON" case checks only that the text is refused.
    std::string names;  // a part of the error text
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name << ": " << c.text; }

class ClientManifestRefuses : public ::testing::TestWithParam<FailCase> {};

TEST_P(ClientManifestRefuses, TheWholeManifest) {
    // One bad value anywhere refuses the whole document; no partly filled manifest is returned.
    auto m = sync::read_client_manifest(GetParam().text);
    ASSERT_FALSE(m.ok());
    EXPECT_NE(m.error().find(GetParam().names), std::string::npos) << m.error();
}

// The members that both kinds of mod need, without braces and without s3Key: enough for an
// optional mod, but not for a required one.
const std::string kMod = R"("id": "a", "name": "A", "fileName": "a.jar")";

// Integers must be written plainly: 17.0 and 1e0 are refused although their values are whole.
// "etag" and "eTag" fill the same field, so giving both counts as a repeated key and is reported
// as "etag", also when "eTag" stands twice. The index in a path counts from 0, so the second mod
// is optionalMods[1].
INSTANTIATE_TEST_SUITE_P(
    Manifest, ClientManifestRefuses,
    ::testing::Values(
        FailCase{"empty object", "{}", "serverSlug"},
        FailCase{"no version", R"({"serverSlug": "alpha"})", "minecraftVersion"},
        FailCase{"slug null", R"({"serverSlug": null, "minecraftVersion": "1"})", "serverSlug"},
        FailCase{"java as string", doc(R"("javaVersion": "17")"), "javaVersion"},
        FailCase{"java as fraction", doc(R"("javaVersion": 17.0)"), "javaVersion"},
        FailCase{"java negative", doc(R"("javaVersion": -1)"), "javaVersion"},
        FailCase{"java too large", doc(R"("javaVersion": 4294967296)"), "javaVersion"},
        FailCase{"format with exponent", doc(R"("formatVersion": 1e0)"), "formatVersion"},
        FailCase{"null list with a default", doc(R"("jvmArgs": null)"), "jvmArgs"},
        FailCase{"null main class", doc(R"("mainClass": null)"), "mainClass"},
        FailCase{"null pattern list", doc(R"("protectedPaths": null)"), "protectedPaths"},
        FailCase{"number in a text list", doc(R"("clientArgs": ["a", 1])"), "clientArgs[1]"},
        FailCase{"list given twice", doc(R"("requiredMods": [], "requiredMods": [])"), "requiredMods"},
        FailCase{"slug given twice", R"({"serverSlug": "a", "serverSlug": "b", "minecraftVersion": "1"})",
                 "serverSlug"},
        FailCase{"not an object", R"(["alpha", "1.20.1"])", "struct ClientManifest"},
        FailCase{"mod not an object", doc(R"("requiredMods": ["a.jar"])"), "struct RequiredModEntry"},
        FailCase{"required mod without key", doc(R"("requiredMods": [{)" + kMod + "}]"), "requiredMods[0].s3Key"},
        FailCase{"mod lacks id and name", doc(R"("optionalMods": [{"fileName": "a.jar"}])"), "optionalMods[0].id"},
        FailCase{"both tag spellings", doc(R"("requiredMods": [{)" + kMod + R"(, "s3Key": "k", "etag": "x", "eTag": "y"}])"),
                 "requiredMods[0].etag"},
        FailCase{"second spelling twice", doc(R"("optionalMods": [{)" + kMod + R"(, "eTag": "x", "eTag": "y"}])"),
                 "optionalMods[0].etag"},
        FailCase{"tag null", doc(R"("optionalMods": [{)" + kMod + R"(, "etag": null}])"), "etag"},
        FailCase{"size negative", doc(R"("optionalMods": [{)" + kMod + R"(, "size": -1}])"), "size"},
        FailCase{"size fraction", doc(R"("optionalMods": [{)" + kMod + R"(, "size": 1.5}])"), "size"},
        FailCase{"flag as text", doc(R"("optionalMods": [{)" + kMod + R"(, "defaultEnabled": "no"}])"),
                 "defaultEnabled"},
        FailCase{"key as number", doc(R"("optionalMods": [{)" + kMod + R"(, "s3Key": 5}])"), "s3Key"},
        FailCase{"bad second mod", doc(R"("optionalMods": [{)" + kMod + R"(}, {"id": "b"}])"), "optionalMods[1].name"},
        FailCase{"not JSON", "{\"serverSlug\": ", ""}));

struct KeyCase {
    // Absent and empty are separate inputs here, although both must lead to the same fallback key.
    std::optional<std::string> s3_key;
    std::string key;
};
// The brackets make an empty or blank key visible in the test output and keep it apart from
// "absent".
void PrintTo(const KeyCase& c, std::ostream* os) { *os << (c.s3_key ? "[" + *c.s3_key + "]" : "absent") << " -> " << c.key; }

class OptionalModKey : public ::testing::TestWithParam<KeyCase> {};
// Only the file name and the key are set, because the result depends on these two and the version.
TEST_P(OptionalModKey, FallsBackToTheVersionFolder) {
    sync::OptionalModEntry mod;
    mod.file_name = "map.jar";
    mod.s3_key = GetParam().s3_key;
    EXPECT_EQ(sync::optional_mod_key(mod, "1.20.1"), GetParam().key);
}
INSTANTIATE_TEST_SUITE_P(Manifest, OptionalModKey,
                         ::testing::Values(KeyCase{std::nullopt, "launcher/mods/1.20.1/map.jar"},
                                           KeyCase{"", "launcher/mods/1.20.1/map.jar"},
                                           KeyCase{" \t\n", "launcher/mods/1.20.1/map.jar"},
                                           KeyCase{"  extra/map-2.jar ", "extra/map-2.jar"}));

struct ManifestKeyCase {
    // A view is enough, because the cases point to string literals, which live as long as the
    // program.
    std::string_view key;
    bool manifest;
};
void PrintTo(const ManifestKeyCase& c, std::ostream* os) { *os << c.key << " -> " << c.manifest; }

class ManifestKey : public ::testing::TestWithParam<ManifestKeyCase> {};
TEST_P(ManifestKey, OnlyTheExactLastComponent) { EXPECT_EQ(sync::is_manifest_key(GetParam().key), GetParam().manifest); }
// The last component must be exactly "manifest.json", in that case and with nothing before or
// after it. A backslash separates components as a slash does, so "config\\manifest.json" counts,
// while a folder of that name does not.
INSTANTIATE_TEST_SUITE_P(Manifest, ManifestKey,
                         ::testing::Values(ManifestKeyCase{"launcher/clients/1.20.1/alpha/manifest.json", true},
                                           ManifestKeyCase{"manifest.json", true},
                                           ManifestKeyCase{"config\\manifest.json", true},
                                           ManifestKeyCase{"config/mymanifest.json", false},
                                           ManifestKeyCase{"config/old-manifest.json", false},
                                           ManifestKeyCase{"config/Manifest.json", false},
                                           ManifestKeyCase{"manifest.json/readme.txt", false},
                                           ManifestKeyCase{"config/manifest.json.bak", false}));

// Version and slug are both plain text, so swapping the arguments would still compile; the
// expected key fixes their order.
TEST(ManifestKeyOfBuild, NamesVersionThenSlug) {
    EXPECT_EQ(sync::manifest_key("1.20.1", "alpha"), "launcher/clients/1.20.1/alpha/manifest.json");
}

}  // namespace
}  // namespace qm
