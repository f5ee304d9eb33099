// Toasts: the text rule, the id counter, the life on the fake clock, the limit of five, and their removal by
// id and by expiry.
#include <gtest/gtest.h>

#include "app/harness.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using app::ToastKind;
namespace msg = app::msg;

// The ids in list order, so that one comparison checks both which toasts are left and how they are
// ordered.
std::vector<std::uint64_t> ids(const std::vector<app::Toast>& toasts) {
    std::vector<std::uint64_t> out;
    for (const auto& t : toasts) out.push_back(t.id);
    return out;
}

struct TextCase {
    std::string name;
    std::string given;
    std::string shown;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name where it
// would otherwise dump the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ToastText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ToastText, IsTrimmedWithItsFirstLetterUpperCased) {
    test::Harness h;
    EXPECT_TRUE(h.send(msg::AddToast{GetParam().given, ToastKind::Success}).is_none());
    // Stops the test before toasts[0] is read from an empty list; the blank case must also add a
    // toast, with empty text.
    ASSERT_EQ(h.app().toasts.size(), 1u);
    EXPECT_EQ(h.app().toasts[0].text, GetParam().shown);
    EXPECT_EQ(h.app().toasts[0].kind, ToastKind::Success);
}

// The ß case grows by a letter, since its upper case is the pair SS. The names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Toasts, ToastText,
                         ::testing::Values(TextCase{"cyrillic_after_a_space", " ёлка", "Ёлка"},
                                           TextCase{"digit_first", "5 файлов ", "5 файлов"},
                                           TextCase{"whole_mapping", "ßtraße", "SStraße"},
                                           TextCase{"blank", " \t ", ""}),
                         [](const auto& info) { return info.param.name; });

TEST(Toasts, LiveFourAndAHalfSecondsFromTheClocksNow) {
    test::Harness h;
    // Moves off the clock's starting point, so an expiry counted from there would fail.
    h.clock.advance(10s);
    const auto now = h.clock.now();
    h.send(msg::AddToast{"a", ToastKind::Info});
    EXPECT_EQ(h.app().toasts[0].expires_at, now + 4500ms);
}

TEST(Toasts, TheSixthEvictsTheOldestAndIdsAreNeverReused) {
    test::Harness h;
    // Ids start at 1 and texts at "0", so the sixth toast has id 6 and text "5", and id 1 is
    // dropped.
    for (int i = 0; i < 6; ++i) h.send(msg::AddToast{std::to_string(i), ToastKind::Info});
    EXPECT_EQ(ids(h.app().toasts), (std::vector<std::uint64_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(h.app().toasts.back().text, "5");
    // Removes the highest id: a next id taken from the largest one left would be 6 again, while
    // the counter gives 7. Four toasts remain, so the next one evicts nothing.
    h.send(msg::DismissToast{6});
    h.send(msg::AddToast{"next", ToastKind::Info});
    EXPECT_EQ(ids(h.app().toasts), (std::vector<std::uint64_t>{2, 3, 4, 5, 7}));
}

TEST(Toasts, DismissRemovesThatIdAndKeepsTheOrder) {
    test::Harness h;
    for (int i = 0; i < 4; ++i) h.send(msg::AddToast{"t", ToastKind::Info});
    h.send(msg::DismissToast{2});
    EXPECT_EQ(ids(h.app().toasts), (std::vector<std::uint64_t>{1, 3, 4}));
    // An id that no toast has leaves the list as it was.
    h.send(msg::DismissToast{99});
    EXPECT_EQ(ids(h.app().toasts), (std::vector<std::uint64_t>{1, 3, 4}));
}

TEST(Toasts, TheTickRemovesEveryToastExpiredAtOrBeforeItsInstant) {
    test::Harness h;
    h.send(msg::AddToast{"first", ToastKind::Info});
    h.send(msg::AddToast{"same instant", ToastKind::Info});
    // Counted from the first send, the first two toasts expire at 4.5 s and this later one at 5.5
    // s.
    h.clock.advance(1s);
    h.send(msg::AddToast{"later", ToastKind::Info});

    h.clock.advance(3500ms - 1ns);  // just before the first two expire
    h.send(msg::ToastTimerTick{});
    EXPECT_EQ(ids(h.app().toasts), (std::vector<std::uint64_t>{1, 2, 3}));

    h.clock.advance(1ns);  // exactly their expiry
    EXPECT_TRUE(h.send(msg::ToastTimerTick{}).is_none());
    EXPECT_EQ(ids(h.app().toasts), (std::vector<std::uint64_t>{3}));

    // Reaches 5.5 s, the last toast's exact expiry, so the list empties.
    h.clock.advance(1s);
    h.send(msg::ToastTimerTick{});
    EXPECT_TRUE(h.app().toasts.empty());
}

}  // namespace
}  // namespace qm
