/*
 * Checks reading and writing of JSON: typed records, raw documents, pointers and output text.
 * Inner and Outer are sample records whose Decode specialisations name each field and its rule,
 * and json::read<Outer> runs them over a document to give a record or an error with the path to
 * the bad field. The remaining tests work on parsed values directly, or build Ordered values and
 * compare the text written from them.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace qm {
namespace {

struct Inner {
    std::string name;
};
struct Outer {
    std::string id;
    std::optional<std::string> note;
    std::int32_t count = 0;
    std::int64_t big = 0;
    std::uint64_t size = 0;
    std::vector<Inner> items;
};

}  // namespace

// An explicit specialisation must stand in a namespace that encloses the template, so the unnamed
// namespace is closed before this and reopened after it. The one for Inner comes first because
// decoding the items of Outer needs it.
template <>
struct json::Decode<Inner> {
    static Result<Inner, json::Error> read(const json::Value& v) {
        // The name given here starts the error path only when the record is the outermost one: a
        // bad name inside items is reported as "Outer.items[1].name", without "Inner".
        json::Record r(v, "Inner");
        Inner i;
        i.name = r.required<std::string>("name");
        // The field reads above are not checked one by one; finish is where the outcome becomes a
        // Result.
        return r.finish(std::move(i));
    }
};

template <>
struct json::Decode<Outer> {
    static Result<Outer, json::Error> read(const json::Value& v) {
        json::Record r(v, "Outer");
        Outer o;
        o.id = r.required<std::string>("id");
        // For an optional field null counts the same as a missing key, while required and
        // with_default both refuse null.
        o.note = r.optional<std::string>("note");
        // A missing key gives 7, not the 0 of the member initialiser, which holds only for an
        // Outer built without decoding.
        o.count = r.with_default<std::int32_t>("count", 7);
        o.big = r.with_default<std::int64_t>("big", 0);
        o.size = r.with_default<std::uint64_t>("size", 0);
        o.items = r.with_default<std::vector<Inner>>("items", {});
        return r.finish(std::move(o));
    }
};

namespace {

struct ReadCase {
    std::string name;
    std::string doc;
    std::string error;  // "" when the record must be read
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name << ": " << c.doc; }

class JsonRecord : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonRecord, FollowsTheRecordRules) {
    const auto& c = GetParam();
    auto r = json::read<Outer>(c.doc);
    if (c.error.empty()) {
        EXPECT_TRUE(r.ok()) << r.error().text();
    } else {
        ASSERT_FALSE(r.ok());
        // The whole text is compared, so a change of wording or path format in the reader must be
        // made in the table too.
        EXPECT_EQ(r.error().text(), c.error);
    }
}

// The integer cases sit on the limits and one step beyond: 2147483647 fits an int32 and 2147483648
// does not. 1.0 is refused as a fraction although its value is whole. "ID" is skipped as an
// unknown key, which leaves "id" missing.
INSTANTIATE_TEST_SUITE_P(
    Rules, JsonRecord,
    ::testing::Values(
        ReadCase{"minimal", R"({"id":"a"})", ""},
        ReadCase{"unknown key skipped", R"({"id":"a","x":{"deep":[1,2]}})", ""},
        ReadCase{"unknown key twice is fine", R"({"id":"a","x":1,"x":2})", ""},
        ReadCase{"known key twice fails", R"({"id":"a","id":"b"})", "Outer.id: duplicate key"},
        ReadCase{"keys are case-sensitive", R"({"ID":"a"})", "Outer.id: missing"},
        ReadCase{"required null", R"({"id":null})", "Outer.id: null where a value is required"},
        ReadCase{"optional null is absent", R"({"id":"a","note":null})", ""},
        ReadCase{"default with null refused", R"({"id":"a","count":null})",
                 "Outer.count: null where a value or no key is expected"},
        ReadCase{"i32 max", R"({"id":"a","count":2147483647})", ""},
        ReadCase{"i32 min", R"({"id":"a","count":-2147483648})", ""},
        ReadCase{"i32 over", R"({"id":"a","count":2147483648})", "Outer.count: integer out of range: 2147483648"},
        ReadCase{"i32 under", R"({"id":"a","count":-2147483649})", "Outer.count: integer out of range: -2147483649"},
        ReadCase{"i64 max", R"({"id":"a","big":9223372036854775807})", ""},
        ReadCase{"i64 over", R"({"id":"a","big":9223372036854775808})",
                 "Outer.big: integer out of range: 9223372036854775808"},
        ReadCase{"u64 max", R"({"id":"a","size":18446744073709551615})", ""},
        ReadCase{"u64 negative", R"({"id":"a","size":-1})", "Outer.size: integer out of range: -1"},
        ReadCase{"fraction for integer", R"({"id":"a","count":1.5})", "Outer.count: expected an integer, found a fraction"},
        ReadCase{"1.0 is not an integer", R"({"id":"a","count":1.0})", "Outer.count: expected an integer, found a fraction"},
        ReadCase{"wrong type", R"({"id":5})", "Outer.id: expected string, found integer"},
        ReadCase{"nested failure fails the record", R"({"id":"a","items":[{"name":"x"},{"name":7}]})",
                 "Outer.items[1].name: expected string, found integer"},
        ReadCase{"nested duplicate", R"({"id":"a","items":[{"name":"x","name":"y"}]})",
                 "Outer.items[0].name: duplicate key"},
        ReadCase{"not an object", R"([1])", "Outer: expected object, found array"}),
    [](const auto& info) {
        std::string n = info.param.name;
        // GoogleTest allows no blanks or punctuation in these names.
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(JsonParse, RefusesBrokenDocuments) {
    // In turn: no text, an unclosed object, a missing value, a trailing comma, text after the end,
    // a byte that is not valid UTF-8, a cut-off literal and single quotes.
    for (const char* doc : {"", "{", "{\"a\":}", "[1,]", "{} x", "\"\xff\"", "nul", "{'a':1}"}) {
        EXPECT_FALSE(json::parse(doc).ok()) << doc;
    }
    // Both texts are balanced, so only their depth can decide: 200 nested arrays must parse and
    // 300 must not.
    std::string deep(300, '[');
    EXPECT_FALSE(json::parse(deep + std::string(300, ']')).ok());
    std::string ok_deep(200, '[');
    EXPECT_TRUE(json::parse(ok_deep + std::string(200, ']')).ok());
}

TEST(JsonParse, KeepsValuesAndDuplicates) {
    auto v = json::parse(R"({"a":[1,-2,3.5,"s",true,null],"a":{"b~c":{"d/e":42}}})");
    ASSERT_TRUE(v.ok());
    // Both members named "a" are kept. The pointers below that reach into the array show that a
    // lookup takes the first of them.
    EXPECT_EQ(v->count("a"), 2u);
    EXPECT_EQ(v->pointer("/a/0")->as_uint(), 1u);
    EXPECT_EQ(v->pointer("/a/1")->as_int(), -2);
    EXPECT_EQ(v->pointer("/a/2")->as_double(), 3.5);
    EXPECT_TRUE(v->pointer("/a/5")->is_null());
    // The array has six elements, so index 6 is past the end and gives a null pointer, not an
    // error.
    EXPECT_EQ(v->pointer("/a/6"), nullptr);
    // The empty pointer names the document itself, hence the same address.
    EXPECT_EQ(v->pointer(""), &*v);
    // An index may not have a leading zero, and a pointer that is not empty must begin with a
    // slash.
    EXPECT_EQ(v->pointer("/a/01"), nullptr);
    EXPECT_EQ(v->pointer("a"), nullptr);
}

TEST(JsonPointer, UnescapesTokens) {
    auto v = json::parse(R"({"b~c":{"d/e":42}})");
    ASSERT_TRUE(v.ok());
    // In a pointer "~0" stands for "~" and "~1" for "/", so this looks up "b~c" and then "d/e". A
    // plain slash would split the second key in two.
    ASSERT_NE(v->pointer("/b~0c/d~1e"), nullptr);
    EXPECT_EQ(v->pointer("/b~0c/d~1e")->as_uint(), 42u);
}

TEST(JsonWrite, PrettyMatchesTheGoldenFile) {
    json::Ordered o;
    o["username"] = "игрок";
    o["uuid"] = "0f3c";
    o["count"] = 3;
    o["empty"] = json::Ordered::array();
    o["list"] = {1, 2};
    o["nested"] = json::Ordered::object();
    // z is set before a, so insertion order and sorted order would give different text.
    o["nested"]["z"] = nullptr;
    o["nested"]["a"] = false;
    EXPECT_EQ(json::pretty(o), test::read_file(std::string(QM_TEST_DATA) + "/pretty.json"));
}

TEST(JsonWrite, CompactKeepsInsertionOrder) {
    json::Ordered o;
    o["username"] = "a\"b";
    o["password"] = "п";
    o["clientToken"] = nullptr;
    // Sorted keys would put clientToken first. The quote is escaped, the Cyrillic letter is
    // written as it is, and null is written out rather than left out.
    EXPECT_EQ(json::compact(o), R"({"username":"a\"b","password":"п","clientToken":null})");
}

}  // namespace
}  // namespace qm
