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
    Sizing operator()(const MouseAreaNode& n) const { return n.content.sizing(); }
    Sizing operator()(const TextInputNode& n) const { return {n.width, Shrink}; }
    Sizing operator()(const CheckboxNode& n) const { return {n.width, Shrink}; }
    Sizing operator()(const TogglerNode& n) const { return {n.width, Shrink}; }
    Sizing operator()(const PickListNode& n) const { return {n.width, Shrink}; }
    Sizing operator()(const TooltipNode& n) const { return n.content.sizing(); }
    // Only the axis that does not scroll can be made to fill by the content.
    Sizing operator()(const ScrollableNode& n) const {
        const Sizing c = n.content.sizing();
        return n.axis == Axis::Vertical ? Sizing{n.width.enclose(c.width), n.height} : Sizing{n.width, n.height.enclose(c.height)};
    }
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

TextInputStyle default_text_input_style(const Theme& theme, TextInputStatus status) {
    TextInputStyle s;
    s.background = theme.background;
    s.border = {Color::rgba(theme.text.r, theme.text.g, theme.text.b, 0.3f), 1, 2};
    s.icon = theme.text.with_alpha(0.6f);
    s.placeholder = theme.text.with_alpha(0.4f);
    s.value = theme.text;
    s.selection = theme.primary.with_alpha(0.4f);
    switch (status.kind) {
        case TextInputStatus::Kind::Active: break;
        case TextInputStatus::Kind::Hovered: s.border.color = theme.text.with_alpha(0.5f); break;
        case TextInputStatus::Kind::Focused: s.border.color = theme.primary; break;
        case TextInputStatus::Kind::Disabled:
            s.background = theme.text.with_alpha(0.05f);
            s.value = theme.text.with_alpha(0.5f);
            break;
    }
    return s;
}

CheckboxStyle default_checkbox_style(const Theme& theme, CheckboxStatus status) {
    CheckboxStyle s;
    s.icon = Color::white();
    s.border = {theme.primary, 1, 2};
    s.background = status.checked ? Background(theme.primary) : Background(theme.background);
    if (status.kind == CheckboxStatus::Kind::Hovered && !status.checked) s.background = theme.primary.with_alpha(0.15f);
    if (status.kind == CheckboxStatus::Kind::Disabled) {
        s.border.color = theme.text.with_alpha(0.3f);
        s.background = status.checked ? Background(theme.text.with_alpha(0.3f)) : Background(theme.background);
        s.icon = theme.background;
        s.text_color = theme.text.with_alpha(0.5f);
    }
    return s;
}

ScrollableStyle default_scrollable_style(const Theme& theme, ScrollableStatus status) {
    ScrollableStyle s;
    s.rail = Color::transparent();
    s.scroller = theme.text.with_alpha(status.kind == ScrollableStatus::Kind::Active ? 0.25f : 0.45f);
    s.scroller_border.radius = 4;
    return s;
}

PickListStyle default_pick_list_style(const Theme& theme, PickListStatus status) {
    PickListStyle s;
    s.background = theme.background;
    s.text_color = theme.text;
    s.placeholder_color = theme.text.with_alpha(0.4f);
    s.handle_color = theme.text;
    s.border = {theme.text.with_alpha(0.3f), 1, 2};
    if (status.kind != PickListStatus::Kind::Active) s.border.color = theme.primary;
    return s;
}

MenuStyle default_menu_style(const Theme& theme) {
    MenuStyle s;
    s.background = theme.background;
    s.selected_background = theme.primary;
    s.border = {theme.text.with_alpha(0.3f), 1, 0};
    s.text_color = theme.text;
    s.selected_text_color = Color::white();
    return s;
}

TogglerStyle default_toggler_style(const Theme& theme, TogglerStatus status) {
    TogglerStyle s;
    s.track = status.on && status.kind != TogglerStatus::Kind::Disabled ? Background(theme.primary)
                                                                        : Background(theme.text.with_alpha(0.3f));
    s.knob = status.kind == TogglerStatus::Kind::Disabled ? theme.text.with_alpha(0.5f) : theme.text;
    if (status.kind == TogglerStatus::Kind::Hovered && status.on) s.track = theme.primary.with_alpha(0.85f);
    return s;
}

}  // namespace qm::ui
