#include "ui/layout.hpp"

#include <algorithm>
#include <cmath>

#include "ui/scrollable.hpp"
#include "ui/text.hpp"
#include "ui/widget.hpp"

namespace qm::ui {
namespace {

float resolve_axis(Length l, float lo, float hi, float intrinsic) {
    switch (l.kind) {
        case Length::Kind::Fill:
        case Length::Kind::FillPortion:
            return std::isfinite(hi) ? hi : std::clamp(intrinsic, lo, hi);
        case Length::Kind::Shrink: return std::clamp(intrinsic, lo, hi);
        case Length::Kind::Fixed: return std::clamp(l.value, lo, hi);
    }
    return intrinsic;
}

void absolutize(LayoutNode& node, Point origin) {
    node.bounds.x += origin.x;
    node.bounds.y += origin.y;
    for (auto& c : node.children) absolutize(c, {node.bounds.x, node.bounds.y});
}

class Layouter {
public:
    Layouter(LayoutContext& ctx, const Node& node, const Limits& limits)
        : ctx_(ctx), node_(node), limits_(limits), sizing_(node.sizing) {}

    LayoutNode operator()(const SpaceNode&) { return leaf(limits_.resolve(sizing_, {0, 0})); }

    LayoutNode operator()(const ContainerNode& c) {
        Limits lim = limits_.width(sizing_.width).height(sizing_.height).max_width(c.max_width).max_height(c.max_height);
        return padded(c.content, lim, c.padding, c.align_x, c.align_y);
    }

    LayoutNode operator()(const ButtonNode& b) {
        return padded(b.content, limits_.width(sizing_.width).height(sizing_.height), b.padding, Align::Start,
                      Align::Start);
    }

    LayoutNode operator()(const FlexNode& f) { return flex(f); }

    LayoutNode operator()(const StackNode& s) {
        Limits lim = limits_.width(sizing_.width).height(sizing_.height);
        if (s.layers.empty()) return leaf(lim.resolve(sizing_, {0, 0}));
        LayoutNode base = ctx_.layout(s.layers.front(), lim);
        LayoutNode out = leaf(lim.resolve(sizing_, base.bounds.size()));
        out.children.push_back(std::move(base));
        for (std::size_t i = 1; i < s.layers.size(); ++i)
            out.children.push_back(ctx_.layout(s.layers[i], Limits::up_to(out.bounds.size())));
        return out;
    }

    LayoutNode operator()(const ResponsiveNode& r) {
        LayoutNode out = leaf(limits_.resolve({Fill, Fill}, {0, 0}));
        out.built = r.view ? r.view(out.bounds.size()) : Element();
        out.children.push_back(ctx_.layout(out.built, Limits::up_to(out.bounds.size())));
        return out;
    }

    LayoutNode operator()(const TextNode& t) {
        Limits lim = limits_.width(sizing_.width).height(sizing_.height);
        auto paragraph = ctx_.text().get(t, lim.max.width);
        LayoutNode out = leaf(lim.resolve(sizing_, paragraph->size()));
        out.paragraph = std::move(paragraph);
        return out;
    }

    LayoutNode operator()(const ImageNode& i) { return picture(picture_source(i).size(), i.fit); }
    LayoutNode operator()(const SvgNode& s) { return picture(s.handle.size(), s.fit); }

    LayoutNode operator()(const WidgetNode& w) {
        if (!w.widget) return leaf({0, 0});
        LayoutNode out = w.widget->layout(limits_, ctx_);
        out.element = &node_;
        return out;
    }

    LayoutNode operator()(const MouseAreaNode& m) {
        LayoutNode child = ctx_.layout(m.content, limits_);
        LayoutNode out = leaf(child.bounds.size());
        child.bounds.x = child.bounds.y = 0;
        out.children.push_back(std::move(child));
        return out;
    }

    LayoutNode operator()(const TextInputNode& t) {
        Limits lim = limits_.width(sizing_.width);
        const float height = t.line_height.to_pixels(t.text_size()) + t.padding.vertical();
        return leaf(lim.resolve(sizing_, {t.padding.horizontal(), height}));
    }

    LayoutNode operator()(const CheckboxNode& c) {
        Limits lim = limits_.width(sizing_.width);
        TextNode label{.content = c.label, .size = c.text_size, .font = c.font, .wrapping = Wrapping::None};
        auto paragraph = ctx_.text().get(label, UNBOUNDED);
        const Size text = c.label.empty() ? Size{} : paragraph->size();
        const float width = c.box_size + (c.label.empty() ? 0 : c.spacing + text.width);
        LayoutNode out = leaf(lim.resolve(sizing_, {width, std::max(c.box_size, text.height)}));
        out.paragraph = std::move(paragraph);
        return out;
    }

    LayoutNode operator()(const ScrollableNode& sc) {
        Limits lim = limits_.width(sizing_.width).height(sizing_.height);
        // Unbounded along the axis that scrolls; the content keeps its own size there.
        Limits inner = sc.axis == Axis::Vertical ? Limits{{lim.min.width, 0}, {lim.max.width, UNBOUNDED}}
                                                 : Limits{{0, lim.min.height}, {UNBOUNDED, lim.max.height}};
        LayoutNode child = ctx_.layout(sc.content, inner);
        LayoutNode out = leaf(lim.resolve(sizing_, child.bounds.size()));
        out.children.push_back(std::move(child));
        return out;
    }

    // The field keeps the shaped placeholder and, in its children, the shaped options (for the field and its
    // menu): nothing is shaped while drawing.
    LayoutNode operator()(const PickListNode& p) {
        Limits lim = limits_.width(sizing_.width);
        float widest = 0, height = 0;
        auto shape = [&](const std::string& s) {
            auto paragraph = ctx_.text().get(TextNode{.content = s, .size = p.text_size, .wrapping = Wrapping::None}, UNBOUNDED);
            widest = std::max(widest, paragraph->size().width);
            height = std::max(height, paragraph->line_height());
            return paragraph;
        };
        std::vector<LayoutNode> options(p.options.size());
        for (std::size_t i = 0; i < p.options.size(); ++i) options[i].paragraph = shape(p.options[i]);
        auto placeholder = shape(p.placeholder);
        const float arrow = p.text_size.value_or(DEFAULT_TEXT_SIZE);
        LayoutNode out = leaf(lim.resolve(sizing_, {widest + arrow + p.padding.horizontal() + 4, height + p.padding.vertical()}));
        out.paragraph = std::move(placeholder);
        out.children = std::move(options);
        return out;
    }

    LayoutNode operator()(const TooltipNode& t) {
        LayoutNode child = ctx_.layout(t.content, limits_);
        LayoutNode out = leaf(child.bounds.size());
        child.bounds.x = child.bounds.y = 0;
        out.children.push_back(std::move(child));
        return out;
    }

    LayoutNode operator()(const TogglerNode& t) {
        Limits lim = limits_.width(sizing_.width);
        TextNode label{.content = t.label, .size = t.text_size, .wrapping = Wrapping::None};
        auto paragraph = ctx_.text().get(label, UNBOUNDED);
        const Size text = t.label.empty() ? Size{} : paragraph->size();
        const float width = 2 * t.size + (t.label.empty() ? 0 : t.spacing + text.width);
        LayoutNode out = leaf(lim.resolve(sizing_, {width, std::max(t.size, text.height)}));
        out.paragraph = std::move(paragraph);
        return out;
    }

private:
    LayoutNode leaf(Size size) {
        LayoutNode n;
        n.bounds = {0, 0, size.width, size.height};
        n.element = &node_;
        return n;
    }

    // A container or button: the padding comes off the limits for the content, and the content is aligned in
    // what is left of the final size.
    LayoutNode padded(const Element& content, const Limits& lim, Padding pad, Align ax, Align ay) {
        LayoutNode child = ctx_.layout(content, lim.shrink(pad).loose());
        Size inner = child.bounds.size();
        LayoutNode out = leaf(lim.resolve(sizing_, {inner.width + pad.horizontal(), inner.height + pad.vertical()}));
        child.bounds.x = pad.left + align_offset(ax, out.bounds.width - pad.horizontal() - inner.width);
        child.bounds.y = pad.top + align_offset(ay, out.bounds.height - pad.vertical() - inner.height);
        out.children.push_back(std::move(child));
        return out;
    }

    LayoutNode picture(Size content, ContentFit fit) {
        Limits lim = limits_.width(sizing_.width).height(sizing_.height);
        Size raw = lim.resolve(sizing_, content);
        Size full = fit_size(fit, content, raw);
        return leaf({sizing_.width.kind == Length::Kind::Shrink ? full.width : raw.width,
                     sizing_.height.kind == Length::Kind::Shrink ? full.height : raw.height});
    }

    LayoutNode flex(const FlexNode& f) {
        const bool horizontal = f.axis == Axis::Horizontal;
        auto main_of = [&](Size s) { return horizontal ? s.width : s.height; };
        auto cross_of = [&](Size s) { return horizontal ? s.height : s.width; };
        auto pack = [&](float m, float c) { return horizontal ? Size{m, c} : Size{c, m}; };
        auto main_len = [&](Sizing s) { return horizontal ? s.width : s.height; };
        auto cross_len = [&](Sizing s) { return horizontal ? s.height : s.width; };

        Limits lim = limits_.width(sizing_.width).height(sizing_.height).shrink(f.padding);
        const std::size_t n = f.children.size();
        const float spacing_total = n > 1 ? f.spacing * float(n - 1) : 0;
        const float max_cross = cross_of(lim.max);
        // A shrinking flex takes its cross size from its children. (A child that fills across has already made
        // the flex fill across: see Length::enclose.)
        float cross = cross_len(sizing_).kind == Length::Kind::Shrink ? 0 : max_cross;
        float available = main_of(lim.max) - spacing_total;
        float fill_sum = 0;
        std::vector<LayoutNode> nodes(n);

        // First pass: children of a fixed or shrinking length along the axis.
        for (std::size_t i = 0; i < n; ++i) {
            float mf = main_len(f.children[i].sizing()).fill_factor();
            if (mf > 0) {
                fill_sum += mf;
                continue;
            }
            nodes[i] = ctx_.layout(f.children[i], Limits::up_to(pack(std::max(available, 0.0f), max_cross)));
            available -= main_of(nodes[i].bounds.size());
            cross = std::max(cross, cross_of(nodes[i].bounds.size()));
        }
        // Second pass: the space left is shared by the filling children in proportion to their portions.
        const float free_space = std::max(available, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            float mf = main_len(f.children[i].sizing()).fill_factor();
            if (mf == 0) continue;
            float max_main = free_space * mf / fill_sum;
            float min_main = std::isfinite(max_main) ? max_main : 0;
            nodes[i] = ctx_.layout(f.children[i], {pack(min_main, 0), pack(max_main, max_cross)});
            cross = std::max(cross, cross_of(nodes[i].bounds.size()));
        }

        float main_total = spacing_total;
        for (const auto& node : nodes) main_total += main_of(node.bounds.size());
        Size inner = lim.resolve(sizing_, pack(main_total, cross));
        LayoutNode out = leaf({inner.width + f.padding.horizontal(), inner.height + f.padding.vertical()});

        float pos = horizontal ? f.padding.left : f.padding.top;
        const float cross_start = horizontal ? f.padding.top : f.padding.left;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) pos += f.spacing;
            Size s = nodes[i].bounds.size();
            float c = cross_start + align_offset(horizontal ? f.align_y : f.align_x, cross_of(inner) - cross_of(s));
            nodes[i].bounds.x = horizontal ? pos : c;
            nodes[i].bounds.y = horizontal ? c : pos;
            pos += main_of(s);
        }
        out.children = std::move(nodes);
        return out;
    }

    LayoutContext& ctx_;
    const Node& node_;
    const Limits& limits_;
    Sizing sizing_;
};

}  // namespace

Size fit_size(ContentFit fit, Size content, Size box) {
    if (fit == ContentFit::Fill || content.width <= 0 || content.height <= 0) return box;
    float sx = box.width / content.width;
    float sy = box.height / content.height;
    float s = fit == ContentFit::Cover ? std::max(sx, sy) : std::min(sx, sy);
    if (!std::isfinite(s)) return content;
    return {content.width * s, content.height * s};
}

Rect picture_source(const ImageNode& n) {
    Size full = n.handle.size();
    if (!n.crop) return {0, 0, full.width, full.height};
    float x = std::clamp(n.crop->x, 0.0f, full.width);
    float y = std::clamp(n.crop->y, 0.0f, full.height);
    return {x, y, std::clamp(n.crop->width, 0.0f, full.width - x), std::clamp(n.crop->height, 0.0f, full.height - y)};
}

Limits Limits::width(Length l) const {
    if (l.kind != Length::Kind::Fixed) return *this;
    float w = std::clamp(l.value, min.width, max.width);
    return {{w, min.height}, {w, max.height}};
}

Limits Limits::height(Length l) const {
    if (l.kind != Length::Kind::Fixed) return *this;
    float h = std::clamp(l.value, min.height, max.height);
    return {{min.width, h}, {max.width, h}};
}

Limits Limits::max_width(float w) const {
    Limits r = *this;
    r.max.width = std::max(min.width, std::min(max.width, w));
    return r;
}

Limits Limits::max_height(float h) const {
    Limits r = *this;
    r.max.height = std::max(min.height, std::min(max.height, h));
    return r;
}

Limits Limits::shrink(Padding p) const {
    auto sub = [](float v, float by) { return std::max(0.0f, v - by); };
    return {{sub(min.width, p.horizontal()), sub(min.height, p.vertical())},
            {sub(max.width, p.horizontal()), sub(max.height, p.vertical())}};
}

Size Limits::resolve(Sizing sizing, Size intrinsic) const {
    return {resolve_axis(sizing.width, min.width, max.width, intrinsic.width),
            resolve_axis(sizing.height, min.height, max.height, intrinsic.height)};
}

bool takes_press(const LayoutNode& node, Point point) {
    if (!node.bounds.contains(point) && node.element && !std::holds_alternative<StackNode>(node.element->kind)) {
        // Children may reach outside a node only through a stack's upper layers; everything else stays inside.
        if (!std::holds_alternative<WidgetNode>(node.element->kind)) return false;
    }
    if (node.element) {
        const bool own = std::visit(
            [&](const auto& k) -> bool {
                using K = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<K, ButtonNode> || std::is_same_v<K, MouseAreaNode>)
                    return k.on_press.has_value() && node.bounds.contains(point);
                else if constexpr (std::is_same_v<K, TextInputNode>)
                    return bool(k.on_input) && node.bounds.contains(point);
                else if constexpr (std::is_same_v<K, CheckboxNode> || std::is_same_v<K, TogglerNode>)
                    return bool(k.on_toggle) && node.bounds.contains(point);
                else if constexpr (std::is_same_v<K, PickListNode>)
                    return bool(k.on_select) && node.bounds.contains(point);
                else if constexpr (std::is_same_v<K, ScrollableNode>) {
                    const auto rail = scroll::rail(k, node);
                    return rail && rail->contains(point);
                }
                else if constexpr (std::is_same_v<K, WidgetNode>)
                    return k.widget && k.widget->takes_press(node, point);
                else
                    return false;
            },
            node.element->kind);
        if (own) return true;
    }
    for (const auto& child : node.children)
        if (takes_press(child, point)) return true;
    return false;
}

void LayoutNode::translate(Vector by) {
    bounds.x += by.x;
    bounds.y += by.y;
    for (auto& c : children) c.translate(by);
}

LayoutNode LayoutContext::layout(const Element& element, const Limits& limits) {
    if (!element) {
        LayoutNode empty;
        empty.bounds = {0, 0, limits.min.width, limits.min.height};
        return empty;
    }
    const Node& node = *element.node();
    return std::visit(Layouter(*this, node, limits), node.kind);
}

LayoutNode layout(const Element& root, Size window, TextCache& text) {
    LayoutContext ctx(text);
    LayoutNode node = ctx.layout(root, Limits::up_to(window));
    absolutize(node, {0, 0});
    node.tree = root;
    return node;
}

}  // namespace qm::ui
