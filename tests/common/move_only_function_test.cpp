/*
 * Checks that the wrapper can own a callable that cannot be copied, and that its conversion to
 * bool tells whether it holds one.
 */
#include "common/move_only_function.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace qm {
namespace {

TEST(MoveOnlyFunction, OwnsAMoveOnlyValueAndTakesItAlongWhenMoved) {
    auto counter = std::make_unique<int>(0);
    MoveOnlyFunction<int(int)> add([c = std::move(counter)](int n) { return *c += n; });
    EXPECT_EQ(add(2), 2);
    MoveOnlyFunction<int(int)> moved = std::move(add);
    EXPECT_FALSE(add);  // NOLINT(bugprone-use-after-move): a moved-from function is empty
    // The counter stood at 2 after the first call, so adding 3 gives 5; a fresh counter would give
    // 3.
    EXPECT_EQ(moved(3), 5) << "the same value, not a copy";
}

TEST(MoveOnlyFunction, AnEmptySourceGivesAnEmptyFunction) {
    std::string (*no_pointer)() = nullptr;
    std::function<std::string()> no_function;
    EXPECT_FALSE(MoveOnlyFunction<std::string()>());
    EXPECT_FALSE(MoveOnlyFunction<std::string()>(nullptr));
    EXPECT_FALSE(MoveOnlyFunction<std::string()>(no_pointer));
    // Stored like an ordinary callable, an empty std::function would make the wrapper test true
    // and then throw std::bad_function_call when called.
    EXPECT_FALSE(MoveOnlyFunction<std::string()>(no_function));
    EXPECT_TRUE(MoveOnlyFunction<std::string()>(std::function<std::string()>([] { return std::string("x"); })));
}

}  // namespace
}  // namespace qm
