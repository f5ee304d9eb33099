// The update modal's tree in both states, and the rules it draws by: the size line, the fill of the bar and
// the status line.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "app/runtime/effect_runner.hpp"
#include "app/harness.hpp"
#include "app/views/update_modal.hpp"

namespace qm {
namespace {

namespace msg = app::msg;

// The texts of a tree in drawing order, and the messages of its buttons.
struct Tree {
    std::vector<std::string> texts;
    std::vector<app::Message> presses;
    std::vector<float> fixed_widths;  // of the containers with a width in pixels

    // Walks the whole tree at once, so the lists are complete after construction and do not follow
    // later changes of the state.
    explicit Tree(const ui::Element& e) { walk(e); }

    // Goes depth first and takes a node before its content, which gives the drawing order the
    // tests compare. Only the node kinds named here are entered: if the modal starts to use
    // another kind of wrapper, it needs a branch here, or the texts and buttons inside it are
    // missing from the lists.
    void walk(const ui::Element& e) {
        if (const auto* t = e.as<ui::TextNode>()) texts.push_back(t->content);
        if (const auto* c = e.as<ui::ContainerNode>()) {
            if (c->width.kind == ui::Length::Kind::Fixed) fixed_widths.push_back(c->width.value);
            walk(c->content);
        }
        if (const auto* f = e.as<ui::FlexNode>())
            for (const auto& child : f->children) walk(child);
        if (const auto* b = e.as<ui::ButtonNode>()) {
            // A button without on_press adds no message. One that has it must hold an
            // app::Message, since the result of get is dereferenced at once.
            if (b->on_press) presses.push_back(*b->on_press->get<app::Message>());
            walk(b->content);
        }
        if (const auto* m = e.as<ui::MouseAreaNode>()) walk(m->content);
    }
    // Matches a whole text, not a part of one.
    bool has(std::string_view text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

TEST(UpdateModal, AvailableOffersToUpdateNowOrLater) {
    test::Harness h;
    // 25,000,000 bytes divided by 1,048,576 is 23.84, which the card shows as 23.8.
    h.app().update_info = app::UpdateInfo{"https://dl.invalid/l", "0123456789abcdef0123456789abcdef", 25'000'000};
    Tree tree(app::update_modal_card(h.app()));
    EXPECT_EQ(tree.texts, (std::vector<std::string>{"⚡", "ДОСТУПНО ОБНОВЛЕНИЕ", "Доступна новая версия лаунчера",
                                                    "Размер файла: 23.8 МБ", "⚡", "Обновить сейчас", "Напомнить позже",
                                                    "Рекомендуется обновить лаунчер для стабильной работы"}));
    // The order counts too: the update button comes before the one that postpones it.
    EXPECT_EQ(tree.presses, (std::vector<app::Message>{msg::StartUpdate{}, msg::DismissUpdate{}}));
}

// No update_info is set here, so the size line falls back to its text for an unknown update.
TEST(UpdateModal, InProgressShowsTheBarAndTheStatusWithoutAButton) {
    test::Harness h;
    h.app().update_in_progress = true;
    h.app().update_progress = 0.5f;
    h.app().update_status = "Загрузка обновления… 50%";
    Tree tree(app::update_modal_card(h.app()));
    EXPECT_EQ(tree.texts, (std::vector<std::string>{"🔄", "ОБНОВЛЕНИЕ ЛАУНЧЕРА", "Загрузка обновления QuillMarsh",
                                                    "Обновление готово к установке", "Загрузка обновления… 50%",
                                                    "Лаунчер автоматически перезапустится после установки"}));
    EXPECT_TRUE(tree.presses.empty());
    // The track is 360 wide and the fill at 0.5 is half of that, 180. They are searched for in the
    // list because the card may hold other containers of a fixed width.
    EXPECT_NE(std::find(tree.fixed_widths.begin(), tree.fixed_widths.end(), 360.0f), tree.fixed_widths.end());
    EXPECT_NE(std::find(tree.fixed_widths.begin(), tree.fixed_widths.end(), 180.0f), tree.fixed_widths.end());

    // An empty status must not leave a blank line: the card puts a fixed text in its place.
    h.app().update_status.clear();
    EXPECT_TRUE(Tree(app::update_modal_card(h.app())).has("Загрузка обновления…"));
}

// The wrapper has to be the outermost node, so that a press on the card's empty area ends in Noop
// and does not go on to what lies below.
TEST(UpdateModal, TheFramePassesPressesNoButtonTakesToNoop) {
    test::Harness h;
    auto framed = app::swallow_presses(app::update_modal_card(h.app()));
    const auto* area = framed.as<ui::MouseAreaNode>();
    ASSERT_TRUE(area);
    ASSERT_TRUE(area->on_press);
    EXPECT_EQ(*area->on_press->get<app::Message>(), app::Message(msg::Noop{}));
}

struct SizeCase {
    std::optional<std::uint64_t> size;  // none: no update known
    std::string line;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << (c.size ? std::to_string(*c.size) : "none"); }

class SizeLine : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeLine, ShowsMegabytesAboveOneTenth) {
    std::optional<app::UpdateInfo> info;
    // The address and the checksum are fillers; the line depends on the size alone.
    if (GetParam().size) info = app::UpdateInfo{"u", "m", *GetParam().size};
    EXPECT_EQ(app::update_size_line(info), GetParam().line);
}

// A tenth of a megabyte is 104,857.6 bytes, so 104,858 is the first size shown as a number and
// 104,857 the last that is not. A known update of size 0 and no known update give two different
// texts.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeLine,
                         ::testing::Values(SizeCase{104'858, "Размер файла: 0.1 МБ"},
                                           SizeCase{104'857, "Новая версия готова к установке"},
                                           SizeCase{0, "Новая версия готова к установке"},
                                           SizeCase{25'000'000, "Размер файла: 23.8 МБ"},
                                           SizeCase{std::nullopt, "Обновление готово к установке"}));

struct FillCase {
    float progress;
    float width;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.progress; }

class FillWidth : public ::testing::TestWithParam<FillCase> {};

// The width is 360 times the progress, kept between 6 and 360: 0.01 would be 3.6 and becomes 6,
// and 1.7 would be 612 and becomes 360. NaN needs care because its comparisons are all false; it
// has to end at the lower limit.
TEST_P(FillWidth, StaysBetweenSixAndTheTrack) { EXPECT_EQ(app::update_fill_width(GetParam().progress), GetParam().width); }

INSTANTIATE_TEST_SUITE_P(Progress, FillWidth,
                         ::testing::Values(FillCase{0, 6}, FillCase{0.5f, 180}, FillCase{1.7f, 360}, FillCase{-1, 6},
                                           FillCase{0.01f, 6}, FillCase{1, 360}, FillCase{NAN, 6}));

}  // namespace
}  // namespace qm
