// The memory card of the settings page, on the stop slider with the memory scale.
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "app/core/messages.hpp"
#include "app/views/settings.hpp"
#include "memory_slider/scale.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"
#include "ui/widgets/slider.hpp"

namespace qm::app {
namespace {

// The memory scale as the slider reads it: a click picks the nearest preset, a drag a multiple of 512 between
// the neighbouring stops, a step moves by 512.
class MemorySliderScale : public ui::SliderScale {
public:
    explicit MemorySliderScale(memory_slider::MemoryScale scale) : scale_(std::move(scale)) {}
    std::size_t stops() const override { return scale_.stops().size(); }
    std::uint32_t at_drag(float position) const override { return scale_.intermediate(position); }
    std::uint32_t at_click(float position) const override { return scale_.preset(position); }
    // The slider works in 32-bit values while the scale's steps and fraction take 16 bits, so a
    // value passes through `narrow` on its way in; the results widen back without loss.
    std::uint32_t step_up(std::uint32_t mb) const override { return scale_.step_up(narrow(mb)); }
    std::uint32_t step_down(std::uint32_t mb) const override { return scale_.step_down(narrow(mb)); }
    float fraction(std::uint32_t mb) const override { return scale_.fraction(narrow(mb)); }

private:
    // Saturates instead of wrapping: a plain cast would turn 65536 into 0 and send the slider to
    // the bottom of the scale, while this gives 65535 and keeps it at the top.
    static std::uint16_t narrow(std::uint32_t mb) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(mb, 65535)); }
    memory_slider::MemoryScale scale_;
};

// The title and the pill are built once and then placed by the width. Neither text wraps, and the
// pill has a fixed width, so it keeps its size whatever number it shows.
ui::Element header(std::uint16_t value_mb, float width) {
    ui::Element title = ui::text("Выделение ОЗУ по умолчанию (RAM)")
                            .size(14)
                            .line_height(1.3f)
                            .color(theme::TEXT)
                            .wrapping(ui::Wrapping::None);
    ui::Element pill = ui::container(ui::text(memory_value_text(value_mb))
                                         .size(14)
                                         .line_height(1.3f)
                                         .color(theme::ACCENT)
                                         .width(ui::Fill)
                                         .align_x(ui::Align::Center)
                                         .wrapping(ui::Wrapping::None))
                           .width(148)
                           .padding({4, 6})
                           .style(theme::card_style);
    // In the row the spacer takes the free width and pushes the pill to the right edge. In the
    // column the filling container aligned to the end does the same, so the pill stays at the
    // right in both layouts.
    if (width >= kMemoryHeaderRowWidth)
        return ui::row({std::move(title), ui::horizontal_space(), std::move(pill)}).spacing(8).align_y(ui::Align::Center);
    return ui::column({std::move(title), ui::container(std::move(pill)).width(ui::Fill).align_x(ui::Align::End)})
        .spacing(8);
}

// Puts each label in its own layer of a stack, so that it can stand at its own offset whatever the
// other labels do; in a row each offset would depend on the labels before it. A press sends the
// stop's exact value, without going through the slider.
ui::Element stop_labels(const memory_slider::MemoryScale& scale, float width) {
    std::vector<ui::Element> layers;
    for (const std::uint16_t stop : scale.stops()) {
        auto label = ui::button(ui::text(memory_stop_text(stop))
                                    .size(12)
                                    .line_height(1.3f)
                                    .width(ui::Fill)
                                    .center()
                                    .wrapping(ui::Wrapping::None))
                         .width(kMemoryLabelWidth)
                         .height(24)
                         .padding(0)
                         .style(theme::memory_stop_label_style)
                         .on_press(to_ui(msg::MemoryChanged{stop}));
        // Padding is given as top, right, bottom, left, so only the fourth value moves the label.
        layers.push_back(ui::container(std::move(label))
                             .padding({0, 0, 0, memory_scale_label_left(scale.fraction(stop), width)}));
    }
    return ui::stack(std::move(layers)).width(ui::Fill).height(24);
}

}  // namespace

float memory_scale_label_left(float fraction, float width) {
    // The stop's centre runs from 9 to `width - 9`, and half the label is taken off to get its
    // left edge. At width 400 a fraction of 0.5 gives 191 + 9 - 22 = 178, so the label spans 178
    // to 222 around 200.
    const float centred = fraction * std::max(width - 18, 0.0f) + 9 - kMemoryLabelWidth / 2;
    // Keeps the end labels inside: at width 400 fraction 0 gives -13 and becomes 0, fraction 1
    // gives 369 and becomes 356. Under a width of 44 the upper bound is 0, so the label starts at
    // the left edge.
    return std::min(std::max(width - kMemoryLabelWidth, 0.0f), std::max(centred, 0.0f));
}

std::string memory_value_text(std::uint16_t mb) { return fmt::format("{} МБ ({:.1f} ГБ)", mb, mb / 1024.0); }

std::string memory_stop_text(std::uint16_t mb) {
    // The remainder test makes the integer division exact: 4096 gives 4, while 15872 leaves a
    // remainder and goes on to the decimal form, 15.5.
    if (mb % 1024 == 0) return fmt::format("{} ГБ", mb / 1024);
    return fmt::format("{:.1f} ГБ", mb / 1024.0);
}

ui::Element view_memory_settings(std::uint16_t value_mb, std::uint16_t max_mb, float width) {
    // One scale serves both the slider and the labels, so a label's offset comes from the same
    // fractions as the slider's. The adapter takes a copy, which leaves this one usable for the
    // labels below.
    const auto scale = memory_slider::MemoryScale::create(max_mb);
    auto slider = std::make_shared<ui::StopSlider>(
        std::make_shared<MemorySliderScale>(scale), value_mb,
        [](std::uint32_t mb) { return to_ui(msg::MemoryChanged{static_cast<std::uint16_t>(mb)}); },
        theme::memory_slider_style);
    return ui::column({header(value_mb, width), ui::widget(std::move(slider)), stop_labels(scale, width)})
        .spacing(8)
        .width(ui::Fill);
}

}  // namespace qm::app
