// The text input as the application sees it: key sequences on a focused field whose value the test keeps,
// as an application would, from the messages the field sends.
#include <gtest/gtest.h>

#include "ui/interface.hpp"
#include "ui/widgets/text_input.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

// Keeps the clipboard in a plain string, so a case can seed it before the keys and read back
// afterwards whether the field wrote to it.
struct FakeClipboard : Clipboard {
    std::string text;
    std::string read() override { return text; }
    void write(const std::string& t) override { text = t; }
};

// Wraps the new text of an edit in a type of its own. The submit message is a bare std::string, so
// the two can be told apart by type in send().
struct Value {
    std::string text;
};

// Plays the application around one input: an event goes to the interface, the messages it returns
// update value_ and submits, and the tree is rebuilt from value_. The field shows an edit only
// because this loop feeds the value back.
class Field {
public:
    Field(std::string value, bool secure) : value_(std::move(value)), secure_(secure) {
        testing::ensure_app();
        rebuild();
    }

    // Replaces the element tree but keeps the same Interface and the same id, since focus, caret
    // and selection have to outlive the rebuild after each key for a sequence to work.
    void rebuild() {
        ui_.rebuild(column({text_input("Пароль", value_)
                                .id("field")
                                .secure(secure_)
                                .width(300)
                                .padding({10, 12})
                                .on_input([](std::string v) { return Message(Value{std::move(v)}); })
                                .on_submit(Message(std::string("submit")))}),
                    {400, 100});
    }

    // Delivers one event, takes its messages in order, then rebuilds even when there were none, so
    // the next event meets a field built from the current value.
    void send(const Event& e) {
        for (const auto& m : ui_.on_event(e, &clipboard, now_).messages) {
            if (const auto* v = m.get<Value>()) value_ = v->text;
            // Only the submit message holds a std::string, because edits arrive as Value.
            if (m.get<std::string>()) ++submits;
        }
        rebuild();
    }
    // Sends press and release pairs 100 ms apart on the test's own clock, close enough to count as
    // one multiple click. No real time passes, so the count does not depend on how fast the test
    // runs.
    void click(Point p, int times = 1) {
        for (int i = 0; i < times; ++i) {
            send(MousePressed{p});
            send(MouseReleased{p});
            now_ += std::chrono::milliseconds(100);
        }
        now_ += std::chrono::seconds(1);  // the next click starts a new count
    }

    Interface& ui() { return ui_; }
    const std::string& value() const { return value_; }
    FakeClipboard clipboard;
    int submits = 0;

private:
    Interface ui_;
    std::string value_;
    bool secure_;
    // Moves on only in click(); keys sent one after another all carry the same time.
    Clock::time_point now_ = Clock::now();
};

// One step of a case: text typed, or a key with modifiers.
struct Step {
    NamedKey key = NamedKey::None;
    std::string text;
    char32_t character = 0;
    Modifiers modifiers;
};
// Typed text comes with no named key and no character, so only the text field can tell the input
// what to insert.
Step type(const char* s) { return {.text = s}; }
Step key(NamedKey k, Modifiers m = {}) { return {.key = k, .modifiers = m}; }
// Builds a Ctrl chord whose text is the control character, as keyboards report it: 'a' gives byte
// 1, 'c' gives 3 and 'v' gives 22. The letter itself travels in character. Takes lowercase letters
// only, since the byte is counted from 'a'.
Step ctrl(char c) { return {.text = std::string(1, char(c - 'a' + 1)), .character = char32_t(c), .modifiers = {.ctrl = true}}; }
constexpr Modifiers SHIFT{.shift = true};
constexpr Modifiers CTRL{.ctrl = true};

// One row of the table: the value and clipboard before the keys, the keys, then the value,
// clipboard and number of submits expected after them.
struct KeyCase {
    const char* name;
    std::string value;
    bool secure;
    std::string clipboard;
    std::vector<Step> steps;
    std::string expected;
    std::string expected_clipboard;
    int submits = 0;
};
// GoogleTest finds this by argument-dependent lookup and prints it for a failed case in place of
// the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name << " on \"" << c.value << "\""; }

class KeySequences : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequences, EditTheValue) {
    const auto& c = GetParam();
    Field field(c.value, c.secure);
    field.clipboard.text = c.clipboard;
    // Fatal on failure, since without the focus the keys below would test nothing.
    ASSERT_TRUE(field.ui().operate({WidgetOperation::Kind::Focus, "field"}));  // caret at the end
    for (const auto& s : c.steps)
        field.send(KeyPressed{{.key = s.key, .character = s.character, .text = s.text, .modifiers = s.modifiers}});
    EXPECT_EQ(field.value(), c.expected);
    EXPECT_EQ(field.clipboard.text, c.expected_clipboard);
    EXPECT_EQ(field.submits, c.submits);
}

// Each case starts with the caret at the end and nothing selected. For "ctrl+left, shift+end,
// delete" on "один два", the caret jumps before "два", the selection runs to the end and "один "
// stays, with its space. The copy and cut cases seed the clipboard with another word, so an
// unwanted write, or a missing one, shows.
INSTANTIATE_TEST_SUITE_P(
    Field, KeySequences,
    ::testing::Values(
        KeyCase{"cyrillic typing", "", false, "", {type("П"), type("р"), type("и"), type("в"), type("е"), type("т")}, "Привет", ""},
        KeyCase{"backspace inside", "абв", false, "", {key(NamedKey::Left), key(NamedKey::Backspace)}, "ав", ""},
        KeyCase{"backspace at the start", "абв", false, "", {key(NamedKey::Home), key(NamedKey::Backspace)}, "абв", ""},
        KeyCase{"delete after home", "ёж", false, "", {key(NamedKey::Home), key(NamedKey::Delete)}, "ж", ""},
        KeyCase{"delete at the end", "ёж", false, "", {key(NamedKey::Delete)}, "ёж", ""},
        KeyCase{"typing replaces a shift+home selection", "мир", false, "", {key(NamedKey::Home, SHIFT), type("Ё")}, "Ё", ""},
        KeyCase{"shift+left selects graphemes", "привет", false, "",
                {key(NamedKey::Left, SHIFT), key(NamedKey::Left, SHIFT), key(NamedKey::Backspace)}, "прив", ""},
        KeyCase{"left collapses a selection to its start", "абв", false, "",
                {key(NamedKey::Left, SHIFT), key(NamedKey::Left), type("x")}, "абxв", ""},
        KeyCase{"ctrl+backspace deletes a word", "один два", false, "", {key(NamedKey::Backspace, CTRL)}, "один ", ""},
        KeyCase{"ctrl+left, shift+end, delete", "один два", false, "",
                {key(NamedKey::Left, CTRL), key(NamedKey::End, SHIFT), key(NamedKey::Delete)}, "один ", ""},
        KeyCase{"ctrl+a, ctrl+c copies all", "текст", false, "старое", {ctrl('a'), ctrl('c')}, "текст", "текст"},
        KeyCase{"ctrl+a, ctrl+x cuts all", "текст", false, "старое", {ctrl('a'), ctrl('x')}, "", "текст"},
        KeyCase{"copy of a secure field does nothing", "пароль", true, "старое", {ctrl('a'), ctrl('c')}, "пароль", "старое"},
        KeyCase{"cut of a secure field does nothing", "пароль", true, "старое", {ctrl('a'), ctrl('x')}, "пароль", "старое"},
        KeyCase{"paste into a secure field drops the line break", "", true, "pässwörd\n", {ctrl('v')}, "pässwörd", "pässwörd\n"},
        KeyCase{"paste replaces the selection", "abc", false, "XY", {key(NamedKey::Left, SHIFT), ctrl('v')}, "abXY", "XY"},
        KeyCase{"backspace takes a whole emoji", "a👍🏽", false, "", {key(NamedKey::Backspace)}, "a", ""},
        KeyCase{"a secure field is one word", "пароль", true, "", {key(NamedKey::Left, CTRL), type("1")}, "1пароль", ""},
        KeyCase{"ctrl+letter types nothing", "a", false, "", {ctrl('b')}, "a", ""},
        KeyCase{"escape leaves the field", "a", false, "", {key(NamedKey::Escape), type("b")}, "a", ""},
        KeyCase{"enter submits", "имя", false, "", {key(NamedKey::Enter)}, "имя", "", 1}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "ctrl+a, ctrl+c copies all"
        // becomes "ctrl_a__ctrl_c_copies_all". Two cases must not map to the same name. The cast
        // matters because isalnum is undefined for negative char values.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(TextInputPointer, ClicksPlaceTheCaretSelectAWordAndSelectAll) {
    Field field("один два", false);
    field.click({20, 20});  // focuses, caret somewhere in "один"
    // End makes the result independent of which letter the first click landed on.
    field.send(KeyPressed{{.key = NamedKey::End}});
    field.send(KeyPressed{{.text = "!"}});
    EXPECT_EQ(field.value(), "один два!");

    field.click({13, 20}, 2);  // a double click on the first word
    field.send(KeyPressed{{.text = "три"}});
    EXPECT_EQ(field.value(), "три два!");

    field.click({13, 20}, 3);  // a triple click takes everything
    field.send(KeyPressed{{.text = "x"}});
    EXPECT_EQ(field.value(), "x");
}

// Typing replaces the selection, so a value of just "z" proves that the drag covered all six
// letters.
TEST(TextInputPointer, DragSelects) {
    Field field("abcdef", false);
    field.send(MousePressed{{12, 20}});  // the text starts at the left padding: the caret goes before "a"
    field.send(MouseMoved{{200, 20}});
    field.send(MouseReleased{{200, 20}});
    field.send(KeyPressed{{.text = "z"}});
    EXPECT_EQ(field.value(), "z");
}

TEST(TextInputShape, SecureFieldShowsBulletsPerGrapheme) {
    TextInputNode node{.value = "пä👍🏽", .secure = true};
    // Three graphemes give three bullets, although the emoji with its skin tone is two code
    // points.
    EXPECT_EQ(text_field::displayed(node), "•••");
    // Boundaries are byte offsets and include both ends: two letters of two bytes each give 0, 2
    // and 4.
    EXPECT_EQ(text_field::boundaries("пä"), (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(text_field::boundaries("a\xff"), (std::vector<std::size_t>{0, 1, 2}));  // not UTF-8: never past the end
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

using namespace ui;

TEST(TextInputLook, StyleStatesFollowThePointerAndTheFocus) {
    testing::ensure_app();
    // Shared with the style callback, which the interface keeps and calls later, outside the
    // lambda that built it.
    auto seen = std::make_shared<std::vector<TextInputStatus>>();
    auto build = [&](Interface& ui, bool enabled) {
        auto input = text_input("", "").id("f").width(100).style([seen](const Theme& t, TextInputStatus s) {
            seen->push_back(s);
            return default_text_input_style(t, s);
        });
        // An input without on_input counts as disabled, which is how the last step below gets that
        // state.
        if (enabled) input.on_input([](std::string v) { return Message(v); });
        ui.rebuild(column({Element(std::move(input))}), {200, 100});
    };
    // Clears the record first, so the status returned comes from this render and not an earlier
    // one.
    auto status = [&](Interface& ui) {
        seen->clear();
        ui.render();
        return seen->back();
    };
    using K = TextInputStatus::Kind;
    Interface ui;
    build(ui, true);
    EXPECT_EQ(status(ui), (TextInputStatus{K::Active, false}));
    ui.on_event(MouseMoved{{50, 10}}, nullptr);
    EXPECT_EQ(status(ui), (TextInputStatus{K::Hovered, true}));
    ui.operate({WidgetOperation::Kind::Focus, "f"});
    EXPECT_EQ(status(ui), (TextInputStatus{K::Focused, true}));
    // The point is outside the field, which is 100 wide. Focus outranks hover in the kind, while
    // the flag still follows the pointer.
    ui.on_event(MouseMoved{{150, 80}}, nullptr);
    EXPECT_EQ(status(ui), (TextInputStatus{K::Focused, false}));
    build(ui, false);
    EXPECT_EQ(status(ui).kind, K::Disabled);
    EXPECT_EQ(ui.focused(), std::nullopt);  // a disabled input loses the focus
}

TEST(TextInputLook, TheCaretBlinks) {
    testing::ensure_app();
    Interface ui;
    // Value and placeholder are empty and the background is black, so the caret is the only thing
    // that can put white pixels in the image.
    ui.rebuild(container(text_input("", "")
                             .id("f")
                             .width(100)
                             .style([](const Theme&, TextInputStatus) {
                                 return TextInputStyle{.background = Color::black(), .value = Color::white()};
                             })
                             .on_input([](std::string v) { return Message(v); }))
                   .padding(0),
               {100, 40});
    // Focus and renders take times counted from this one instant, so the test picks the blink
    // phase itself and never sleeps.
    const auto t0 = Clock::now();
    ui.operate({WidgetOperation::Kind::Focus, "f"}, t0);
    auto caret_pixels = [&](Clock::time_point at) {
        const QImage image = ui.render(1, at);
        int white = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) white += qRed(image.pixel(x, y)) > 200;
        return white;
    };
    EXPECT_GT(caret_pixels(t0), 10);
    EXPECT_EQ(caret_pixels(t0 + text_field::BLINK), 0);
    EXPECT_GT(caret_pixels(t0 + 2 * text_field::BLINK), 10);
    // The blink is counted from the focus, not from the time asked: 100 ms in, the next change is
    // still at one full BLINK.
    EXPECT_EQ(ui.next_blink(t0 + std::chrono::milliseconds(100)), t0 + text_field::BLINK);
}

}  // namespace
}  // namespace qm
