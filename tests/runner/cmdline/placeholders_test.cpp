/*
 * Pins how the placeholders of a launch argument are filled from the launch context and a given
 * classpath. Paths known only once a temporary build exists are written as marks in the table and
 * swapped in before the comparison. The table also covers the -DignoreList= argument, which has
 * missing jar names added to it, and a separate test shows that later replacements see the text
 * that earlier ones put in.
 */
#include "runner/placeholders.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "fixture.hpp"

namespace qm {
namespace {

struct SubstCase {
    std::string_view in;
    std::string out;  // "@GAME@" stands for the build folder, "@ASSETS@" for the assets folder
};
void PrintTo(const SubstCase& c, std::ostream* os) { *os << c.in << " -> " << c.out; }

class SubstituteVars : public ::testing::TestWithParam<SubstCase> {};
TEST_P(SubstituteVars, FillsTheKnownPlaceholders) {
    cmdline_test::Build b;
    auto context = b.context("1.20.1");
    // A copy, because the parameter is const and the marks are replaced in place.
    auto expected = GetParam().out;
    for (auto [mark, value] : {std::pair{"@GAME@", b.game_dir().string()}, std::pair{"@ASSETS@", b.assets_dir().string()}})
        for (auto at = expected.find(mark); at != std::string::npos; at = expected.find(mark))
            expected.replace(at, std::string_view(mark).size(), value);
    EXPECT_EQ(runner::substitute_vars(GetParam().in, context, "/cp/a.jar:/cp/b.jar"), expected);
}
// Unknown names and a placeholder without its closing brace stay as they are. For -DignoreList=
// only absent names are added: "minecraft.jar" gains just ",client.jar", and an empty list starts
// with a comma. The option counts only at the start of the argument, so "x-DignoreList=a" is
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Table, SubstituteVars,
    ::testing::Values(
        SubstCase{"--username=${auth_player_name}", "--username=Steve"},
        SubstCase{"${auth_uuid}|${auth_access_token}", "0d6f3ab2c1e94f0b8f52d6a1c3b4e5f6|tok-SECRET-4a7b9c"},
        SubstCase{"${user_properties} ${user_type} ${version_type}", "{} mojang release"},
        SubstCase{"${game_directory}|${assets_root}", "@GAME@|@ASSETS@"},
        SubstCase{"${assets_index_name}/${version_name}", "1.20.1/1.20.1"},
        SubstCase{"${classpath}", "/cp/a.jar:/cp/b.jar"},
        SubstCase{"${library_directory}/x${classpath_separator}y", "@GAME@/libraries/x:y"},
        SubstCase{"${auth_player_name}${auth_player_name}", "SteveSteve"},
        SubstCase{"plain text", "plain text"},
        SubstCase{"${unknown} ${auth_player_name", "${unknown} ${auth_player_name"},
        SubstCase{"-DignoreList=extra.jar", "-DignoreList=extra.jar,minecraft.jar,client.jar"},
        SubstCase{"-DignoreList=client-extra,minecraft.jar,client.jar", "-DignoreList=client-extra,minecraft.jar,client.jar"},
        SubstCase{"-DignoreList=minecraft.jar", "-DignoreList=minecraft.jar,client.jar"},
        SubstCase{"-DignoreList=", "-DignoreList=,minecraft.jar,client.jar"},
        SubstCase{"x-DignoreList=a", "x-DignoreList=a"}));

TEST(SubstituteVars, ValueInsertedEarlierIsMatchedByALaterPlaceholder) {
    cmdline_test::Build b;
    auto context = b.context();
    // The player name is filled in first and the version after it, so "${auth_player_name}" turns
    // into "${version_name}" and then "1.20.1".
    context.player_name = "${version_name}";
    EXPECT_EQ(runner::substitute_vars("${auth_player_name}", context, ""), "1.20.1");
    EXPECT_EQ(runner::substitute_vars("[${classpath}]", context, ""), "[]");
}

}  // namespace
}  // namespace qm
