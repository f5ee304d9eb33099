/*
 * Checks how replies from an S3 store are read, using string literals in place of a server:
 * picking out one XML element, decoding entities, turning a page into items, recognising listings
 * and pages cut short, and condensing an error document. Most groups are tables, where a case
 * struct feeds a parameterised fixture and a PrintTo overload labels a failing case. The page
 * cases rely on the trimming and decoding that the first two groups pin down, so look at those
 * first when several fail.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "sync/s3_list.hpp"

namespace qm {
namespace {

using sync::S3ObjectItem;

// --- the tag scanner ---------------------------------------------------------------------------------------

struct TagCase {
    std::string_view xml, tag;
    // Without a value no element is expected; an element with nothing in it gives an empty text
    // instead.
    std::optional<std::string_view> text;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TagCase.
void PrintTo(const TagCase& c, std::ostream* os) { *os << "<" << c.tag << "> in [" << c.xml << "]"; }

class ExtractXmlTag : public ::testing::TestWithParam<TagCase> {};
TEST_P(ExtractXmlTag, FindsTheFirstElement) {
    auto found = sync::extract_xml_tag(GetParam().xml, GetParam().tag);
    // Presence is compared first and fatally, so the dereferences below happen just when both
    // sides hold a value.
    ASSERT_EQ(found.has_value(), GetParam().text.has_value());
    if (found) {
        EXPECT_EQ(*found, *GetParam().text);
    }
}
// Blanks and line breaks around the text are trimmed. The element ends at the nearest closing tag
// after its start tag, which is why the nested case stops at the first one. Entities come back as
// written: decoding is a separate step, so that a decoded angle bracket can't be taken for part of
// a tag.
INSTANTIATE_TEST_SUITE_P(
    Scanner, ExtractXmlTag,
    ::testing::Values(TagCase{"<Key> a/b.txt \n</Key>", "Key", "a/b.txt"},
                      TagCase{"<Key>first</Key><Key>second</Key>", "Key", "first"},
                      // the fallback ignores the tags' case but keeps the text's own
                      TagCase{"<key>Mods/BigMod.JAR</key>", "Key", "Mods/BigMod.JAR"},
                      TagCase{"<KEY>Mixed</kEy>", "Key", "Mixed"},
                      TagCase{"<Key>x</Key>", "key", "x"},
                      TagCase{"<Key id=\"1\">x</Key>", "Key", std::nullopt},  // no attributes
                      TagCase{"<Key>x", "Key", std::nullopt},
                      TagCase{"</Key>x<Key>", "Key", std::nullopt},
                      TagCase{"<Key></Key>", "Key", ""},
                      TagCase{"<Outer><Key>a<Key>b</Key></Key>", "Key", "a<Key>b"},  // no nesting
                      TagCase{"<Key>a &amp; b</Key>", "Key", "a &amp; b"}));

struct EntityCase {
    std::string_view raw, decoded;
};
void PrintTo(const EntityCase& c, std::ostream* os) { *os << "[" << c.raw << "] -> [" << c.decoded << "]"; }

class DecodeXmlEntities : public ::testing::TestWithParam<EntityCase> {};
TEST_P(DecodeXmlEntities, DecodesPredefinedAndNumericReferences) {
    EXPECT_EQ(sync::decode_xml_entities(GetParam().raw), GetParam().decoded);
}
// Decimal 1105 is U+0451, two bytes in UTF-8, while hex 1F600 needs four. What can't be decoded
// stays as written instead of vanishing: names beyond XML's five, a lone ampersand, references
// without digits, zero, the surrogate D800, and 110000, one past the last Unicode code point.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeXmlEntities,
    ::testing::Values(EntityCase{"a&amp;b&lt;c&gt;d&quot;e&apos;f", "a&b<c>d\"e'f"},
                      EntityCase{"&amp;amp;", "&amp;"},  // decoded once
                      EntityCase{"it&#x27;s &#39;x&#39; &#x60;", "it's 'x' `"},
                      EntityCase{"&#1105;&#x44F;&#x1F600;", "ёя😀"},
                      EntityCase{"&nbsp; &bogus; & alone &#; &#x; &#0; &#xD800; &#x110000;",
                                 "&nbsp; &bogus; & alone &#; &#x; &#0; &#xD800; &#x110000;"},
                      EntityCase{"no entities", "no entities"}));

// --- one page ---------------------------------------------------------------------------------------------

std::string page(std::string_view contents) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>b</Name>" +
           std::string(contents) + "<IsTruncated>false</IsTruncated></ListBucketResult>";
}

struct ListingCase {
    std::string name;
    // Owned, because page() returns a temporary string and a view of it would dangle.
    std::string xml;
    // In page order: the first case expects b/1 ahead of a/2, so a sorted result would fail. Tags
    // are expected in lower case, without quotes and without the W/ of a weak tag.
    std::vector<S3ObjectItem> items;
};
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

// A block without a key gives no item, nor does a key ending in a slash. A block that is never
// closed is dropped, while the items before it are kept.
class ParseListing : public ::testing::TestWithParam<ListingCase> {};
TEST_P(ParseListing, ReadsContentsBlocks) { EXPECT_EQ(sync::parse_s3_xml_listing(GetParam().xml), GetParam().items); }

// An unusable size becomes 0 and the item stays. Blanks around the number and a leading plus are
// accepted; a minus, letters, an inner blank or a plus alone are not. 18446744073709551615 is the
// largest 64-bit unsigned value and is kept, while one more gives 0 instead of sticking at the
// maximum.
INSTANTIATE_TEST_SUITE_P(
    Pages, ParseListing,
    ::testing::Values(
        ListingCase{"two_objects_in_order",
                    page("<Contents><Key>b/1</Key><Size>5</Size><ETag>&quot;9B2CF535F27731C974343645A3985328&quot;"
                         "</ETag></Contents><Contents><Key>a/2</Key><Size>7</Size>"
                         "<ETag>\"9b2cf535f27731c974343645a3985328\"</ETag></Contents>"),
                    {{"b/1", 5, "9b2cf535f27731c974343645a3985328"}, {"a/2", 7, "9b2cf535f27731c974343645a3985328"}}},
        ListingCase{"sizes", page("<Contents><Key>a</Key><Size> 42 </Size></Contents>"
                                  "<Contents><Key>b</Key><Size>+7</Size></Contents>"
                                  "<Contents><Key>c</Key><Size>-1</Size></Contents>"
                                  "<Contents><Key>d</Key><Size>abc</Size></Contents>"
                                  "<Contents><Key>e</Key></Contents>"
                                  "<Contents><Key>f</Key><Size>18446744073709551615</Size></Contents>"
                                  "<Contents><Key>g</Key><Size>18446744073709551616</Size></Contents>"
                                  "<Contents><Key>h</Key><Size>4 2</Size></Contents>"
                                  "<Contents><Key>i</Key><Size>+</Size></Contents>"),
                    {{"a", 42, ""},
                     {"b", 7, ""},
                     {"c", 0, ""},
                     {"d", 0, ""},
                     {"e", 0, ""},
                     {"f", 18446744073709551615ull, ""},
                     {"g", 0, ""},
                     {"h", 0, ""},
                     {"i", 0, ""}}},
        ListingCase{"weak_tag_and_missing_tag",
                    page("<Contents><Key>w</Key><ETag>W/\"ABC\"</ETag></Contents><Contents><Key>m</Key></Contents>"),
                    {{"w", 0, "abc"}, {"m", 0, ""}}},
        ListingCase{"folder_markers_and_keyless_blocks_give_nothing",
                    page("<Contents><Key>mods/</Key><Size>0</Size></Contents><Contents><Size>3</Size></Contents>"
                         "<Contents><Key>mods/a.jar</Key><Size>3</Size></Contents>"),
                    {{"mods/a.jar", 3, ""}}},
        ListingCase{"keys_are_entity_decoded",
                    page("<Contents><Key>R&amp;D/it&#x27;s &lt;x&gt;.txt</Key></Contents>"
                         "<Contents><Key>lit&amp;amp;.txt</Key></Contents>"),
                    {{"R&D/it's <x>.txt", 0, ""}, {"lit&amp;.txt", 0, ""}}},
        ListingCase{"lower_case_tags_keep_the_key_case",
                    page("<Contents><key>Config/Big File.TOML</key><size>9</size><etag>\"AB\"</etag></Contents>"),
                    {{"Config/Big File.TOML", 9, "ab"}}},
        ListingCase{"unclosed_block_ends_the_page", page("<Contents><Key>a</Key></Contents><Contents><Key>b</Key>"),
                    {{"a", 0, ""}}},
        ListingCase{"error_document", "<Error><Code>NoSuchBucket</Code></Error>", {}}));

TEST(IsS3Listing, TellsListingsFromOtherReplies) {
    EXPECT_TRUE(sync::is_s3_listing(page("")));
    EXPECT_TRUE(sync::is_s3_listing("<ListBucketResult></ListBucketResult>"));
    // A line break may end the root's name, and no closing tag is needed: completeness is the
    // concern of classify_listing_page.
    EXPECT_TRUE(sync::is_s3_listing("<ListBucketResult\n  xmlns=\"x\">"));
    // The root's name has to match in its exact case; the tag scanner's fallback does not apply
    // here.
    EXPECT_FALSE(sync::is_s3_listing("<listbucketresult><contents><key>a</key></contents></listbucketresult>"));
    EXPECT_FALSE(sync::is_s3_listing("<html><body>Welcome</body></html>"));
    EXPECT_FALSE(sync::is_s3_listing("<Error><Code>AccessDenied</Code></Error>"));
    // The right name is a prefix of this one, so the character after it matters.
    EXPECT_FALSE(sync::is_s3_listing("<ListBucketResults>"));
    EXPECT_FALSE(sync::is_s3_listing(""));
}

struct PageCase {
    std::string_view xml;
    sync::ListingPage kind;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << "[" << c.xml << "]"; }

class ClassifyListingPage : public ::testing::TestWithParam<PageCase> {};
TEST_P(ClassifyListingPage, TellsAWholePageFromOneCutShort) {
    EXPECT_EQ(sync::classify_listing_page(GetParam().xml), GetParam().kind);
}
// The cuts fall after a block, inside the closing tag and inside the start tag; the last still
// counts as a listing because the root's name is complete. A root that closes itself, or a line
// break after the end, leaves the page whole.
INSTANTIATE_TEST_SUITE_P(
    Pages, ClassifyListingPage,
    ::testing::Values(
        PageCase{"<ListBucketResult><Contents><Key>a</Key></Contents></ListBucketResult>", sync::ListingPage::Whole},
        PageCase{"<?xml version=\"1.0\"?>\n<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                 "</ListBucketResult>\n",
                 sync::ListingPage::Whole},
        PageCase{"<ListBucketResult/>", sync::ListingPage::Whole},
        PageCase{"<ListBucketResult><Contents><Key>a</Key></Contents>", sync::ListingPage::CutShort},
        PageCase{"<ListBucketResult><Contents><Key>a</Key></Contents></ListBucket", sync::ListingPage::CutShort},
        PageCase{"<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"", sync::ListingPage::CutShort},
        // a closing tag before the start tag closes nothing
        PageCase{"</ListBucketResult><ListBucketResult><Contents>", sync::ListingPage::CutShort},
        PageCase{"<Error><Code>AccessDenied</Code></Error>", sync::ListingPage::NotAListing},
        PageCase{"", sync::ListingPage::NotAListing}));

// --- what of an error document is shown ---------------------------------------------------------------------

TEST(S3ErrorSummary, KeepsOnlyCodeAndMessage) {
    std::string doc =
        "<?xml version=\"1.0\"?><Error><Code>SignatureDoesNotMatch</Code><Message>The signature &amp; the key"
        "\ndo not match</Message><AWSAccessKeyId>AKIDLEAK</AWSAccessKeyId><StringToSign>AWS4-HMAC-SHA256\n"
        "20240101T000000Z</StringToSign><RequestId>r1</RequestId></Error>";
    // The exact match also proves that the key id, the string to sign and the request id are left
    // out. The line break in the message becomes a blank and its entity is decoded.
    EXPECT_EQ(sync::s3_error_summary(doc), "SignatureDoesNotMatch: The signature & the key do not match");
    EXPECT_EQ(sync::s3_error_summary("<Error><Code>NoSuchKey</Code></Error>"), "NoSuchKey");
    // With no code or message to show, the result is empty and the page's own text isn't quoted.
    EXPECT_EQ(sync::s3_error_summary("<html><body>502 Bad Gateway</body></html>"), "");
    EXPECT_EQ(sync::s3_error_summary(""), "");
}

TEST(S3ErrorSummary, CapsLongTextsAtACharacterBoundary) {
    std::string message;
    // Two bytes each in UTF-8, 800 in all, so a cut made by byte count can land inside a
    // character; the validity check below catches that.
    for (int i = 0; i < 400; ++i) message += "ж";
    auto summary = sync::s3_error_summary("<Code>" + std::string(500, 'C') + "</Code><Message>" + message + "</Message>");
    EXPECT_LT(summary.size(), 340u);
    EXPECT_TRUE(text::is_valid_utf8(summary));
    EXPECT_EQ(summary.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace qm
