/*
 * Turns editor actions into scroll operations for a log area anchored at its newest line, and
 * measures how far a viewport lies from that line; it keeps no state and returns plain values.
 */
#include "log_viewer/scroll_rules.hpp"

#include <algorithm>
#include <string>
#include <variant>

namespace qm::log_viewer {

namespace {

using Motion = ui::TextAction::Motion;
using Kind = ui::WidgetOperation::Kind;

ui::WidgetOperation snap(std::string_view id, float relative) {
    return ui::WidgetOperation{Kind::SnapTo, std::string(id), ui::Vector{0, relative}};
}

std::optional<ui::WidgetOperation> snap_for(std::string_view id, Motion motion) {
    if (motion == Motion::DocumentStart) return snap(id, kOldest);
    if (motion == Motion::DocumentEnd) return snap(id, kNewest);
    return std::nullopt;
}

}  // namespace

ui::WidgetOperation bottom(std::string_view id) { return snap(id, kNewest); }

std::optional<ui::WidgetOperation> navigation(std::string_view id, const ui::TextAction& action) {
    using A = ui::TextAction;
    // Editor lines count downwards while the area's offset grows towards older lines, hence the
    // minus: -3 lines become +52.2 pixels.
    if (const auto* scroll = std::get_if<A::Scroll>(&action.value))
        return ui::WidgetOperation{Kind::ScrollBy, std::string(id),
                                   ui::Vector{0, -static_cast<float>(scroll->lines) * kLineHeight}};
    if (const auto* move = std::get_if<A::Move>(&action.value)) return snap_for(id, move->motion);
    if (const auto* select = std::get_if<A::Select>(&action.value)) return snap_for(id, select->motion);
    return std::nullopt;
}

float pixels_from_newest(const ui::Viewport& viewport) {
    // Content shorter than the viewport gives 0, which also keeps the upper bound of the clamp
    // from falling below its lower one.
    const float scrollable = std::max(0.0f, viewport.content.height - viewport.bounds.height);
    return std::clamp(viewport.offset.y, 0.0f, scrollable);
}

}  // namespace qm::log_viewer
