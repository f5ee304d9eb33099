/*
 * Checks two text helpers for S3 ETags with tables of inputs and expected results. clean_s3_etag
 * strips quotes, their escaped forms, a weak prefix and outer blanks or slashes, and puts ASCII
 * letters in lower case; is_plain_md5 tells whether a tag has the form of a bare MD5 digest.
 */
#include "common/etag.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qm {
namespace {

struct EtagCase {
    std::string_view raw, cleaned;
};
// The brackets make blanks and empty strings visible in a failure message.
void PrintTo(const EtagCase& c, std::ostream* os) { *os << "[" << c.raw << "] -> [" << c.cleaned << "]"; }

class CleanEtag : public ::testing::TestWithParam<EtagCase> {};
TEST_P(CleanEtag, Normalises) { EXPECT_EQ(clean_s3_etag(GetParam().raw), GetParam().cleaned); }

// The order of the steps shows in the results. "&amp;quot;" must first become "&quot;" and then a
// quote to be removed. "&QUOT;" ends as "&quot;" and stays, so escapes have to be matched before
// the letters are lowered.
INSTANTIATE_TEST_SUITE_P(
    Listing, CleanEtag,
    ::testing::Values(
        EtagCase{"\"9B2CF535F27731C974343645A3985328\"", "9b2cf535f27731c974343645a3985328"},
        EtagCase{"9b2cf535f27731c974343645a3985328", "9b2cf535f27731c974343645a3985328"},
        EtagCase{"  \"abc\"\n", "abc"},
        EtagCase{"W/\"abc\"", "abc"},
        EtagCase{"w/\"abc\"", "abc"},
        EtagCase{"W/&quot;abc&quot;", "abc"},
        EtagCase{"&#34;abc&#34;", "abc"},
        EtagCase{"&#x22;abc&#X22;", "abc"},
        EtagCase{"&amp;quot;abc&amp;quot;", "abc"},
        EtagCase{"&amp;#34;abc&amp;#x22;&amp;#X22;", "abc"},
        EtagCase{"'abc'", "abc"},
        EtagCase{"a\"b'c", "abc"},                  // quotes go wherever they stand
        EtagCase{"\"d41d8cd98f00b204e9800998ecf8427e-3\"", "d41d8cd98f00b204e9800998ecf8427e-3"},
        EtagCase{"/\\ \"abc\" \\/", "abc"},         // slashes and blanks at the ends, in any mix
        EtagCase{"a/b", "a/b"},                     // inner slash stays
        EtagCase{"X/\"abc\"", "x/abc"},              // only W/ is a weak prefix
        EtagCase{"\u00a0\"ABC\"\u3000", "abc"},     // Unicode white space at the ends
        EtagCase{"\"ÄBC\"", "Äbc"},                 // only ASCII letters change case
        EtagCase{"&QUOT;abc", "&quot;abc"},         // the escape forms are matched exactly
        EtagCase{"  ", ""},
        EtagCase{"\"\"", ""},
        EtagCase{"", ""}));

struct Md5Case {
    std::string_view tag;
    bool plain;
};
void PrintTo(const Md5Case& c, std::ostream* os) { *os << "[" << c.tag << "] plain=" << c.plain; }

class PlainMd5 : public ::testing::TestWithParam<Md5Case> {};
TEST_P(PlainMd5, TellsAPlainDigestFromOthers) { EXPECT_EQ(is_plain_md5(GetParam().tag), GetParam().plain); }

// Plain means exactly 32 hexadecimal digits in either case. A suffix such as "-2", which S3 puts
// on multipart uploads, makes the tag something other than the digest of the content, so it is
// refused, as are 31 digits or a "g".
INSTANTIATE_TEST_SUITE_P(
    Listing, PlainMd5,
    ::testing::Values(Md5Case{"d41d8cd98f00b204e9800998ecf8427e", true},
                      Md5Case{"D41D8CD98F00B204E9800998ECF8427E", true},
                      Md5Case{"d41d8cd98f00b204e9800998ecf8427e-2", false},
                      Md5Case{"d41d8cd98f00b204e9800998ecf8427", false},
                      Md5Case{"d41d8cd98f00b204e9800998ecf8427g", false},
                      Md5Case{"", false}));

}  // namespace
}  // namespace qm
