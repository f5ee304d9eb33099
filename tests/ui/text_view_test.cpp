// What the read-only text view keeps from frame to frame: line heights measured without shaping where a line
// surely takes one row (they must agree with shaping), and its highlighter's place across a front trim.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ui/interface.hpp"
#include "ui/text.hpp"
#include "ui/trim_aware_highlighter.hpp"
#include "ui/widgets/text_view.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;
using ui::testing::ensure_app;

constexpr float kSize = 12;
constexpr LineHeight kLineHeight = LineHeight::relative(1.45f);
constexpr float kRow = 12 * 1.45f;
constexpr float kAdvance = 12 * 0.6f;  // a JetBrains Mono glyph is 0.6 em wide

// ---- line heights ----

struct HeightCase {
    std::string name;
    std::string line;
    float width_from, width_to;  // the widths tried, every quarter pixel
};
void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.name; }
class LineHeights : public ::testing::TestWithParam<HeightCase> {
protected:
    static void SetUpTestSuite() { ensure_app(); }
};

// The kept height and the measure of a trimmed text equal what shaping the line gives, at every width around
// the one where the line starts to wrap.
TEST_P(LineHeights, AgreeWithShaping) {
    const auto& c = GetParam();
    TextNode look;
    look.font = MONOSPACE_FONT;
    look.size = kSize;
    look.line_height = kLineHeight;
    look.wrapping = Wrapping::WordOrGlyph;
    TextNode shaped_text = look;
    shaped_text.content = c.line;
    const auto line = std::make_shared<const std::string>(c.line);
    for (float w = c.width_from; w <= c.width_to; w += 0.25f) {
        TextCache cache, reference;
        const float shaped = std::max(kRow, reference.get(shaped_text, w)->size().height);
        EXPECT_FLOAT_EQ(std::max(kRow, cache.line_height(line, look, w)), shaped) << "at width " << w;
        EXPECT_FLOAT_EQ(text_lines::measure_height(c.line, w), shaped) << "at width " << w;
    }
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineHeights,
    ::testing::Values(
        HeightCase{"latin letters", repeated("x", 40), 40 * kAdvance - 4, 40 * kAdvance + 4},
        HeightCase{"words", "[12:00:00] [main/INFO]: Player joined the game", 46 * kAdvance - 4, 46 * kAdvance + 4},
        HeightCase{"cyrillic", "Добро пожаловать, игрок", 23 * kAdvance - 4, 23 * kAdvance + 4},
        HeightCase{"a tab at the start", "\tat a.B.c(B.java:1)", 80 + 18 * kAdvance - 6, 80 + 18 * kAdvance + 6},
        HeightCase{"a tab inside", "ab\tcd\tef", 160 - 4, 160 + 4 * kAdvance},
        HeightCase{"emoji, shaped", "📋 copy ✕ close ⤓", 80, 140},
        HeightCase{"a kept carriage return", "abc\rdef", 7 * kAdvance - 4, 7 * kAdvance + 4},
        HeightCase{"a byte that is not UTF-8", "ab\xC3(cd\xFF", 7 * kAdvance - 4, 7 * kAdvance + 4},
        HeightCase{"an overlong form", "ab\xC1\xBF", 4 * kAdvance - 4, 4 * kAdvance + 4},
        HeightCase{"a line two rows long", repeated("word ", 30), 75 * kAdvance - 3, 75 * kAdvance + 3}));

// ---- the highlighter across a front trim ----

// What the view asked of its highlighter, in order.
struct Calls {
    std::vector<std::size_t> highlighted;
    std::vector<std::size_t> changed;
    std::vector<std::size_t> dropped;
};

// Colours a line by its last letter: "r" red, anything else green.
class Recording : public TextHighlighter {
public:
    explicit Recording(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    void update(const std::shared_ptr<const void>&) override {}
    void change_line(std::size_t line) override {
        calls_->changed.push_back(line);
        next_ = std::min(next_, line);
    }
    std::size_t current_line() const override { return next_; }
    std::vector<TextHighlight> highlight_line(std::string_view line) override {
        calls_->highlighted.push_back(next_++);
        const Color c = line.ends_with('r') ? Color::rgb(1, 0, 0) : Color::rgb(0, 1, 0);
        return {{0, line.size(), c, std::nullopt}};
    }

protected:
    std::shared_ptr<Calls> calls_;
    std::size_t next_ = 0;
};

class TrimAware final : public Recording, public TrimAwareHighlighter {
public:
    using Recording::Recording;
    void drop_first_lines(std::size_t count) override {
        calls_->dropped.push_back(count);
        next_ -= std::min(next_, count);
    }
};

class ViewTrim : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { ensure_app(); }

    void show() {
        const bool aware = GetParam();
        auto calls = this->calls;
        Element view = text_view(content)
                           .highlight(
                               [calls, aware]() -> std::unique_ptr<TextHighlighter> {
                                   if (aware) return std::make_unique<TrimAware>(calls);
                                   return std::make_unique<Recording>(calls);
                               },
                               nullptr)
                           .font(MONOSPACE_FONT)
                           .size(kSize)
                           .line_height(kLineHeight)
                           .padding(10)
                           .width(Fill);
        ui.rebuild(container(std::move(view)).width(400).height(600), {400, 600});
        image = ui.render(1).convertToFormat(QImage::Format_ARGB32);
    }
    // The colour of the first glyph of a line.
    QRgb glyph(std::size_t line) const { return image.pixel(10 + 3, int(10 + kRow * float(line) + kRow / 2)); }

    TextContent content{[] {
        std::string text;
        for (int i = 0; i < 20; ++i) text += (i ? "\n" : "") + std::string("████ ") + (i % 2 ? "g" : "r");
        return text;
    }()};
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    Interface ui;
    QImage image;
};

std::vector<std::size_t> from_to(std::size_t first, std::size_t end) {
    std::vector<std::size_t> out;
    for (std::size_t i = first; i < end; ++i) out.push_back(i);
    return out;
}

// An odd number of lines dropped, so a line's colours left at its old index would show the wrong one.
TEST_P(ViewTrim, KeepsWhatTheHighlighterKnewOfTheLinesThatStay) {
    const bool aware = GetParam();
    show();
    ASSERT_EQ(calls->highlighted, from_to(0, 20));
    ASSERT_EQ(qRed(glyph(0)), 255);

    content.delete_first_lines(3);
    content.append("\n████ r\n████ g\n████ r");
    *calls = {};
    show();
    if (aware) {
        EXPECT_EQ(calls->dropped, std::vector<std::size_t>{3});
        EXPECT_EQ(calls->changed, std::vector<std::size_t>{17});
        EXPECT_EQ(calls->highlighted, from_to(17, 20));
    } else {
        EXPECT_EQ(calls->changed, std::vector<std::size_t>{0});
        EXPECT_EQ(calls->highlighted, from_to(0, 20));
    }
    for (std::size_t i = 0; i < 20; ++i) {
        const bool red = content.line(i).ends_with('r');
        EXPECT_EQ(qRed(glyph(i)), red ? 255 : 0) << "line " << i;
        EXPECT_EQ(qGreen(glyph(i)), red ? 0 : 255) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Highlighters, ViewTrim, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "trim_aware" : "plain"; });

}  // namespace
}  // namespace qm
