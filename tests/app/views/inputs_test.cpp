// The launcher's text inputs draw their text as large as a plain text of their font and size: the ink of a
// value (and of the placeholder), drawn alone on a clear background, is as high and as wide as that of the
// plain text, so no glyph is enlarged or cut off at the field's edges.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <fmt/format.h>

#include "screens.hpp"
#include "ui/render.hpp"
#include "ui/widgets/text_input.hpp"

namespace qm::screens {
namespace {

// The rows and columns where something is drawn.
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
};

Ink ink_of(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) < 96) continue;
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    return ink;
}

QImage alone(ui::Element element) {
    ui::Renderer renderer;
    return renderer.render(element, {800, 80}).convertToFormat(QImage::Format_ARGB32);
}

// Every text input of the screens that have one, as their views build it, with the placeholder it shows.
std::vector<ui::TextInputNode> launcher_inputs() {
    std::vector<ui::TextInputNode> out;
    for (const GoldenState& golden : golden_states()) {
        if (golden.name != "sign_in_filled" && golden.name != "settings_profile" && golden.name != "detail_mods") continue;
        Screen s;
        golden.prepare(s);
        if (golden.view) s.ui.rebuild(golden.view(s.state()), kWindow);
        else s.rebuild();
        for (const ui::LayoutNode* n : find_all(s.layout(), [](const ui::LayoutNode& n) {
                 return n.element && std::holds_alternative<ui::TextInputNode>(n.element->kind);
             }))
            out.push_back(std::get<ui::TextInputNode>(n->element->kind));
    }
    return out;
}

TEST(TextInputs, DrawTheirTextAsLargeAsAPlainTextOfTheirFontAndSize) {
    const std::vector<ui::TextInputNode> inputs = launcher_inputs();
    std::vector<std::string> placeholders;
    for (const auto& input : inputs) placeholders.push_back(input.placeholder);
    std::sort(placeholders.begin(), placeholders.end());
    ASSERT_EQ(placeholders,
              (std::vector<std::string>{"Игровой никнейм", "Пароль", "Поиск модов…", "Путь к файлам игры"}));

    for (ui::TextInputNode input : inputs) {
        input.style = [](const ui::Theme&, ui::TextInputStatus) {
            return ui::TextInputStyle{.placeholder = ui::Color::white(), .value = ui::Color::white()};
        };
        // Descenders and ascenders: "p", "y", "q" and "h", "l", "/" (bullets in the password field).
        for (const std::string value : {"/home/player/.quillmarsh", ""}) {
            input.value = value;
            const std::string shown = value.empty() ? input.placeholder : ui::text_field::displayed(input);
            const Ink field = ink_of(alone(ui::TextInput(input)));
            const Ink plain = ink_of(alone(ui::text(shown)
                                               .font(input.font)
                                               .size(input.text_size())
                                               .line_height(input.line_height)
                                               .color(ui::Color::white())));
            const std::string what = fmt::format("\"{}\" in the input \"{}\" of size {}", shown, input.placeholder,
                                                 input.text_size());
            ASSERT_GT(plain.height(), 4) << what;
            EXPECT_EQ(field.height(), plain.height()) << what;
            EXPECT_NEAR(field.width(), plain.width(), 1) << what;
        }
    }
}

}  // namespace
}  // namespace qm::screens
