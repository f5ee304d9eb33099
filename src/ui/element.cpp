#include "ui/element.hpp"

#include "ui/widget.hpp"

namespace qm::ui {
namespace {

Sizing enclose(Sizing own, Sizing child) { return {own.width.enclose(child.width), own.height.enclose(child.height)}; }

Sizing enclose_all(Sizing own, const std::vector<Element>& children) {
    for (const auto& c : children) own = enclose(own, c.sizing());
    return own;
}

struct SizingOf {
    Sizing operator()(const SpaceNode& n) const { return {n.width, n.height}; }
    Sizing operator()(const ContainerNode& n) const { return enclose({n.width, n.height}, n.content.sizing()); }
    Sizing operator()(const FlexNode& n) const { return enclose_all({n.width, n.height}, n.children); }
    // A stack takes the size of its first layer, so only that layer can make it fill.
    Sizing operator()(const StackNode& n) const {
        return n.layers.empty() ? Sizing{n.width, n.height} : enclose({n.width, n.height}, n.layers.front().sizing());
    }
    Sizing operator()(const ResponsiveNode&) const { return {Fill, Fill}; }
    Sizing operator()(const TextNode& n) const { return {n.width, n.height}; }
    Sizing operator()(const ImageNode& n) const { return {n.width, n.height}; }
    Sizing operator()(const SvgNode& n) const { return {n.width, n.height}; }
    Sizing operator()(const ButtonNode& n) const { return enclose({n.width, n.height}, n.content.sizing()); }
    Sizing operator()(const WidgetNode& n) const { return n.widget ? n.widget->sizing() : Sizing{}; }
};

}  // namespace

Sizing Node::sizing_of(const Kind& kind) { return std::visit(SizingOf{}, kind); }

ButtonStyle default_button_style(const Theme& theme, ButtonStatus status) {
    ButtonStyle s;
    s.background = theme.primary;
    s.text_color = Color::white();
    s.border.radius = 2;
    if (status == ButtonStatus::Disabled) {
        s.background = theme.primary.with_alpha(0.5f);
        s.text_color = Color::white().with_alpha(0.5f);
    }
    return s;
}

}  // namespace qm::ui
