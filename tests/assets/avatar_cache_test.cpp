// The avatar cache on the real file system: file names from player names, the meta file's strict reading and
// exact writing, the folder it lives in, and the rule that no entity tag is offered for a picture the cache does
// not hold whole. Failures are injected with a folder where a file must go (the tests may run as root).
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <ostream>

#include "assets/avatar_cache.hpp"
#include "platform/known_folders.hpp"
#include "support/env_guard.hpp"
#include "support/support.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using assets::AvatarMeta;

// Runs the avatar cache's save, load and meta functions on real files, with one small PNG encoded
// in memory as the picture. The fixture gives each test a temporary directory whose avatars folder
// does not exist at the start; a test saves into it or plants files there, then looks at the disk
// or asks the cache again. The meta reader is checked by one test body over a table of texts. The
// last tests damage a picture after a save and look for the meta to be withdrawn or withheld.
std::string head_png() {
    QImage image(8, 8, QImage::Format_RGBA8888);
    image.fill(QColor(40, 160, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class AvatarCache : public ::testing::Test {
protected:
    // Runs once, before the first fixture object is constructed, so the application exists when
    // the initialiser of png encodes its picture. MetaFile inherits it.
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
    test::TempDir dir;
    // Members are initialised in the order they are declared, so this has to stay below dir.
    fs::path folder = dir / "avatars";
    const std::string png = head_png();
};

TEST_F(AvatarCache, NamesAreReducedToLettersDigitsAndUnderscores) {
    // Different player names may share one entry: the dash is dropped, so Steve-1 and Steve1 give
    // the same file.
    EXPECT_EQ(assets::avatar_cache_path(folder, "Steve-1"), folder / "Steve1.png");
    EXPECT_EQ(assets::avatar_cache_path(folder, "Steve1"), folder / "Steve1.png");
    // The dots, slashes and space go and the case stays, so no separator is left to lead to
    // another folder.
    EXPECT_EQ(assets::avatar_cache_path(folder, "../A b.c_D/"), folder / "Abc_D.png");
    // Cyrillic letters are not kept; of this name only the underscore and the digit remain.
    EXPECT_EQ(assets::avatar_file_stem("Стив_Ёж7"), "_7");

    // Saved under one spelling and read back under the other, so saving and both lookups must
    // reduce the name in the same way.
    assets::save_cached_avatar(folder, "Steve-1", png, "https://skins.example/Steve.png", "v1");
    EXPECT_TRUE(fs::is_regular_file(folder / "Steve1.png"));
    EXPECT_TRUE(fs::is_regular_file(folder / "Steve1.meta"));
    EXPECT_TRUE(assets::load_cached_avatar(folder, "Steve1"));
    EXPECT_EQ(assets::get_cached_avatar_meta(folder, "Steve1"), (AvatarMeta{"https://skins.example/Steve.png", "v1"}));
}

TEST_F(AvatarCache, NameWithoutAnyKeptCharacterTouchesNothing) {
    // There is no path at all here, rather than a bare .png made from an empty stem.
    EXPECT_FALSE(assets::avatar_cache_path(folder, "Стив"));
    assets::save_cached_avatar(folder, "Стив", png, "https://skins.example/x.png", std::nullopt);
    EXPECT_FALSE(fs::exists(folder));
    test::write_file(folder / ".png", png);  // what an unreduced empty name would have read
    test::write_file(folder / ".meta", R"({"url": "u"})");
    // Both planted files are well formed, so a lookup that went on with an empty stem would find
    // them and fail here.
    EXPECT_FALSE(assets::load_cached_avatar(folder, "Стив"));
    EXPECT_FALSE(assets::get_cached_avatar_meta(folder, "Стив"));
}

TEST_F(AvatarCache, SaveWritesTheBytesAndAFourLineMeta) {
    assets::save_cached_avatar(folder, "Alex", png, "https://skins.example/Alex.png", "abc123");
    EXPECT_EQ(test::read_file(folder / "Alex.png"), png);
    // Compared byte for byte: two spaces of indent, url before etag, and no newline after the
    // closing brace.
    EXPECT_EQ(test::read_file(folder / "Alex.meta"), "{\n  \"url\": \"https://skins.example/Alex.png\",\n  \"etag\": \"abc123\"\n}");
    // Saving again replaces the record. The absent tag is written as null, so abc123 from the
    // first save must not survive.
    assets::save_cached_avatar(folder, "Alex", png, "https://skins.example/Alex2.png", std::nullopt);
    EXPECT_EQ(test::read_file(folder / "Alex.meta"), "{\n  \"url\": \"https://skins.example/Alex2.png\",\n  \"etag\": null\n}");
}

TEST_F(AvatarCache, MissingFoldersAreCreated) {
    // None of the three levels exists yet, so creating just the last one would not be enough.
    const fs::path deep = dir / "a" / "b" / "avatars";
    assets::save_cached_avatar(deep, "Alex", png, "u", std::nullopt);
    EXPECT_EQ(test::read_file(deep / "Alex.png"), png);
}

TEST_F(AvatarCache, LivesInTheLocalDataFolder) {
#if defined(_WIN32)
    // Windows names the folder itself (under Wine, the local application data of the run's own prefix); the
    // two files the test writes there go when it ends.
    const fs::path base = *platform::local_app_data_dir();
    // Stands before the save, so its destructor also runs when a failure ends the test early. It
    // removes the two files and leaves the folders.
    struct Cleanup {
        fs::path avatars;
        ~Cleanup() {
            // The overloads with an error code do not throw when a removal fails, which matters in
            // a destructor.
            std::error_code ec;
            fs::remove(avatars / "Alex.png", ec);
            fs::remove(avatars / "Alex.meta", ec);
        }
    } cleanup{base / "QuillMarsh" / "QuillMarsh Launcher" / "data" / "avatars"};
#else
    // The functions called without a folder find their own from the environment; this points them
    // at the temporary directory.
    test::EnvGuard env({{"XDG_DATA_HOME", dir.path().string()}});
    const fs::path base = dir.path();
#endif
    const fs::path expected = base / "QuillMarsh" / "QuillMarsh Launcher" / "data" / "avatars" / "Alex.png";
    EXPECT_EQ(assets::avatar_cache_path("Alex"), expected);
    assets::save_cached_avatar("Alex", png, "https://skins.example/Alex.png", "t");
    EXPECT_EQ(test::read_file(expected), png);
    EXPECT_TRUE(assets::load_cached_avatar("Alex"));
    EXPECT_EQ(assets::get_cached_avatar_meta("Alex"), (AvatarMeta{"https://skins.example/Alex.png", "t"}));
}

// The layer's handles hold decoded pictures, so a file that does not decode gives no handle (and the screens show
// the player's initial instead of an empty picture).
TEST_F(AvatarCache, PictureThatDoesNotDecodeGivesNoHandle) {
    // An undecodable file and a missing one give the same empty result.
    test::write_file(folder / "Alex.png", "not a picture");
    EXPECT_FALSE(assets::load_cached_avatar(folder, "Alex"));
    EXPECT_FALSE(assets::load_cached_avatar(folder, "Nobody"));
}

// One row of the table. An empty meta means the whole record is refused; a meta with an empty tag
// means it is accepted without one.
struct MetaCase {
    std::string name;
    std::string text;
    std::optional<AvatarMeta> meta;
};
void PrintTo(const MetaCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter through WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class MetaFile : public AvatarCache, public ::testing::WithParamInterface<MetaCase> {};

TEST_P(MetaFile, IsReadStrictly) {
    // Without a whole picture the lookup gives nothing, and the rows that expect a refusal would
    // pass whatever their text.
    test::write_file(folder / "Alex.png", png);
    test::write_file(folder / "Alex.meta", GetParam().text);
    EXPECT_EQ(assets::get_cached_avatar_meta(folder, "Alex"), GetParam().meta);
}

// A fault anywhere refuses the record. A repeated key counts at any depth, even inside a skipped
// value, but url in the outer object and again in x are two objects and no repeat. The keys differ
// in weight: a missing or null url refuses the record, a missing or null etag just leaves the tag
// empty, and the number 5 as etag refuses it.
INSTANTIATE_TEST_SUITE_P(
    Records, MetaFile,
    ::testing::Values(MetaCase{"both keys", R"({"url": "https://a/x.png", "etag": "e1"})", AvatarMeta{"https://a/x.png", "e1"}},
                      MetaCase{"an extra key is skipped", R"({"url": "u", "size": 12, "etag": "e"})", AvatarMeta{"u", "e"}},
                      MetaCase{"no etag", R"({"url": "u"})", AvatarMeta{"u", std::nullopt}},
                      MetaCase{"a null etag", R"({"url": "u", "etag": null})", AvatarMeta{"u", std::nullopt}},
                      MetaCase{"white space after the object", "{\"url\": \"u\"}\n\n", AvatarMeta{"u", std::nullopt}},
                      MetaCase{"no url", R"({"etag": "e"})", std::nullopt},
                      MetaCase{"a null url", R"({"url": null})", std::nullopt},
                      MetaCase{"url given twice", R"({"url": "a", "url": "b"})", std::nullopt},
                      MetaCase{"etag given twice", R"({"url": "u", "etag": "a", "etag": "a"})", std::nullopt},
                      MetaCase{"a skipped key given twice", R"({"url": "u", "size": 1, "size": 1})", std::nullopt},
                      MetaCase{"a key repeated inside a skipped value", R"({"url": "u", "x": {"a": 1, "a": 2}})",
                               std::nullopt},
                      MetaCase{"one key in two objects is no repeat", R"({"url": "u", "x": {"url": "v"}})",
                               AvatarMeta{"u", std::nullopt}},
                      MetaCase{"a numeric etag", R"({"url": "u", "etag": 5})", std::nullopt},
                      MetaCase{"text after the object", R"({"url": "u"} x)", std::nullopt},
                      MetaCase{"not JSON", "url=u", std::nullopt}, MetaCase{"an array", R"(["u"])", std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- no entity tag for bytes the cache does not hold ----

TEST_F(AvatarCache, PictureThatCannotBeWrittenLeavesNoMeta) {
    // Leaves a meta with the tag old on disk, so the failing save below has to remove it and not
    // merely skip writing its own.
    assets::save_cached_avatar(folder, "Alex", png, "https://skins.example/old.png", "old");
    fs::remove(folder / "Alex.png");
    fs::create_directory(folder / "Alex.png");  // the picture cannot be written
    assets::save_cached_avatar(folder, "Alex", png, "https://skins.example/new.png", "new");
    EXPECT_FALSE(fs::exists(folder / "Alex.meta"));
    EXPECT_FALSE(assets::get_cached_avatar_meta(folder, "Alex"));
}

TEST_F(AvatarCache, MetaBesideAMissingOrBrokenPictureIsNotOffered) {
    assets::save_cached_avatar(folder, "Alex", png, "https://skins.example/Alex.png", "v7");
    // Shows that the tag is offered while the picture is whole, so the refusals below come from
    // the picture alone.
    ASSERT_TRUE(assets::get_cached_avatar_meta(folder, "Alex"));
    fs::remove(folder / "Alex.png");
    EXPECT_FALSE(assets::get_cached_avatar_meta(folder, "Alex")) << "picture missing";
    // Half the file still exists and starts as a PNG, so a test for presence or for the signature
    // would not notice the damage.
    test::write_file(folder / "Alex.png", png.substr(0, png.size() / 2));
    EXPECT_FALSE(assets::get_cached_avatar_meta(folder, "Alex")) << "picture cut short";
}

}  // namespace
}  // namespace qm
