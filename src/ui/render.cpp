#include "ui/render.hpp"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "ui/paint.hpp"
#include "ui/pick_list.hpp"
#include "ui/scrollable.hpp"
#include "ui/text_input.hpp"
#include "ui/text.hpp"
#include "ui/widget.hpp"

namespace qm::ui {
namespace {

QRectF qrect(Rect r) { return {r.x, r.y, r.width, r.height}; }

Rect intersect(Rect a, Rect b) {
    float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    float r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    return {x, y, std::max(0.0f, r - x), std::max(0.0f, btm - y)};
}

ButtonStatus button_status(const ButtonNode& b, const LayoutNode& node, std::optional<Point> cursor,
                           const StateNode* state) {
    if (!b.on_press) return ButtonStatus::Disabled;
    if (cursor && node.bounds.contains(*cursor)) {
        const auto* s = state ? std::get_if<ButtonState>(&state->data) : nullptr;
        return s && s->pressed ? ButtonStatus::Pressed : ButtonStatus::Hovered;
    }
    return ButtonStatus::Active;
}

template <class T>
const T* state_of(const StateNode* state) {
    return state ? std::get_if<T>(&state->data) : nullptr;
}

}  // namespace

DrawContext::DrawContext(QPainter& painter, const Theme& theme, PaintCache& cache, const DrawOptions& options)
    : painter_(painter), theme_(theme), cache_(cache), options_(options), text_color_(theme.text),
      cursor_(options.cursor), pending_(options.state) {}

const std::any* DrawContext::widget_state() const { return state_of<std::any>(state_); }

void DrawContext::fill_quad(Rect bounds, const Background& background, const Border& border, const Shadow& shadow) {
    if (bounds.width <= 0 || bounds.height <= 0) return;
    const Radius radius = border.radius.clamped(bounds.size());
    if (shadow.color.is_visible()) {
        if (cache_.draw_box(painter_, bounds, radius, background, border, shadow)) return;
        cache_.draw_shadow(painter_, bounds, radius, shadow);
    }

    const bool has_border = border.width > 0 && border.color.is_visible();
    const bool has_background = !std::holds_alternative<std::monostate>(background);
    if (!has_border && !has_background) return;
    if (!has_border && radius.is_zero()) {
        painter_.fillRect(qrect(bounds), background_brush(background, bounds));
        return;
    }
    if (!cache_.draw_quad(painter_, bounds, radius, background, border)) paint_quad(painter_, bounds, radius, background, border);
}

void DrawContext::draw(const LayoutNode& node) { draw(node, text_color_); }

void DrawContext::draw_children(const LayoutNode& node, Color text_color, bool clip) {
    if (clip) {
        painter_.save();
        painter_.setClipRect(qrect(node.bounds), Qt::IntersectClip);
    }
    const StateNode* parent = state_;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        pending_ = parent && i < parent->children.size() ? &parent->children[i] : nullptr;
        draw(node.children[i], text_color);
    }
    state_ = parent;
    if (clip) painter_.restore();
}

void DrawContext::draw_scrollable(const ScrollableNode& sc, const LayoutNode& node, Color text_color,
                                  const ScrollState* state) {
    const std::optional<Point> seen = cursor_;
    const auto rail = scroll::rail(sc, node);
    // What is scrolled away is not under the pointer, nor what the scroll bar covers.
    if (cursor_ && (!node.bounds.contains(*cursor_) || (rail && rail->contains(*cursor_)))) cursor_.reset();
    draw_children(node, text_color, true);
    cursor_ = seen;
    if (!rail) return;
    ScrollState idle;  // drawn without kept state: the content lies at its start
    idle.offset = sc.anchor_end ? scroll::max_offset(sc, node) : 0;
    const ScrollState& st = state ? *state : idle;
    ScrollableStatus status;
    if (st.dragging) status.kind = ScrollableStatus::Kind::Dragged;
    else if (seen && node.bounds.contains(*seen)) status = {ScrollableStatus::Kind::Hovered, rail->contains(*seen)};
    const ScrollableStyle s = sc.style ? sc.style(theme_, status) : default_scrollable_style(theme_, status);
    fill_quad(*rail, s.rail, s.rail_border);
    fill_quad(*scroll::scroller(sc, st, node), s.scroller, s.scroller_border);
}

void DrawContext::draw_toggler(const TogglerNode& t, const LayoutNode& node, Color text_color) {
    const Rect b = node.bounds;
    TogglerStatus status{TogglerStatus::Kind::Active, t.on};
    if (!t.on_toggle) status.kind = TogglerStatus::Kind::Disabled;
    else if (cursor_ && b.contains(*cursor_)) status.kind = TogglerStatus::Kind::Hovered;
    const TogglerStyle s = t.style ? t.style(theme_, status) : default_toggler_style(theme_, status);
    const Rect track{b.right() - 2 * t.size, b.y + (b.height - t.size) / 2, 2 * t.size, t.size};
    fill_quad(track, s.track, {s.track_border, s.track_border_width, s.radius.value_or(t.size / 2)});
    const float inset = std::round(t.size * s.padding_ratio);
    const float knob = std::max(0.0f, t.size - 2 * inset);
    const float x = t.on ? track.right() - inset - knob : track.x + inset;
    fill_quad({x, track.y + inset, knob, knob}, s.knob, {s.knob_border, s.knob_border_width, knob / 2});
    if (node.paragraph && !t.label.empty()) {
        const Rect label{b.x, b.y, std::max(0.0f, track.x - t.spacing - b.x), b.height};
        const QColor color = to_qcolor(s.text_color.value_or(text_color));
        if (!cache_.draw_text(painter_, node.paragraph, label, Align::Start, Align::Center, color))
            node.paragraph->draw(painter_, label, Align::Start, Align::Center, color);
    }
}

void DrawContext::draw_checkbox(const CheckboxNode& c, const LayoutNode& node, Color text_color) {
    const Rect b = node.bounds;
    CheckboxStatus status{CheckboxStatus::Kind::Active, c.checked};
    if (!c.on_toggle) status.kind = CheckboxStatus::Kind::Disabled;
    else if (cursor_ && b.contains(*cursor_)) status.kind = CheckboxStatus::Kind::Hovered;
    const CheckboxStyle s = c.style ? c.style(theme_, status) : default_checkbox_style(theme_, status);
    const Rect box{b.x, b.y + (b.height - c.box_size) / 2, c.box_size, c.box_size};
    fill_quad(box, s.background, s.border);
    if (c.checked) {
        QPainterPath mark;
        mark.moveTo(box.x + box.width * 0.25, box.y + box.height * 0.52);
        mark.lineTo(box.x + box.width * 0.43, box.y + box.height * 0.70);
        mark.lineTo(box.x + box.width * 0.76, box.y + box.height * 0.32);
        QPen pen(to_qcolor(s.icon), std::max(1.5, c.box_size / 9.0));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter_.save();
        painter_.setPen(pen);
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPath(mark);
        painter_.restore();
    }
    if (node.paragraph && !c.label.empty()) {
        const float x = box.right() + c.spacing;
        const Rect label{x, b.y, std::max(0.0f, b.right() - x), b.height};
        const QColor color = to_qcolor(s.text_color.value_or(text_color));
        if (!cache_.draw_text(painter_, node.paragraph, label, Align::Start, Align::Center, color))
            node.paragraph->draw(painter_, label, Align::Start, Align::Center, color);
    }
}

void DrawContext::draw(const LayoutNode& node, Color text_color) {
    const Color saved = text_color_;
    text_color_ = text_color;
    state_ = std::exchange(pending_, nullptr);
    const StateNode* own_state = state_;
    if (!node.element) {
        draw_children(node, text_color, false);
        text_color_ = saved;
        return;
    }
    const Rect b = node.bounds;
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, ContainerNode>) {
                Color inner = text_color;
                if (kind.style) {
                    ContainerStyle s = kind.style(theme_);
                    fill_quad(b, s.background, s.border, s.shadow);
                    inner = s.text_color.value_or(text_color);
                }
                draw_children(node, inner, kind.clip);
            } else if constexpr (std::is_same_v<K, ButtonNode>) {
                ButtonStatus status = button_status(kind, node, cursor_, own_state);
                ButtonStyle s = kind.style ? kind.style(theme_, status) : default_button_style(theme_, status);
                fill_quad(b, s.background, s.border, s.shadow);
                draw_children(node, s.text_color, kind.clip);
            } else if constexpr (std::is_same_v<K, FlexNode>) {
                draw_children(node, text_color, kind.clip);
            } else if constexpr (std::is_same_v<K, StackNode>) {
                // A layer that takes presses under the pointer hides it from the layers beneath.
                const std::optional<Point> seen = cursor_;
                std::vector<bool> hidden(node.children.size(), false);
                bool covered = false;
                for (std::size_t i = node.children.size(); i-- > 0;) {
                    hidden[i] = covered;
                    if (!covered && seen && takes_press(node.children[i], *seen)) covered = true;
                }
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    pending_ = own_state && i < own_state->children.size() ? &own_state->children[i] : nullptr;
                    cursor_ = hidden[i] ? std::nullopt : seen;
                    draw(node.children[i], text_color);
                }
                cursor_ = seen;
            } else if constexpr (std::is_same_v<K, ResponsiveNode> || std::is_same_v<K, MouseAreaNode> ||
                                 std::is_same_v<K, TooltipNode>) {
                draw_children(node, text_color, false);
            } else if constexpr (std::is_same_v<K, TextInputNode>) {
                text_field::draw(*this, kind, state_of<TextInputState>(own_state), node);
            } else if constexpr (std::is_same_v<K, CheckboxNode>) {
                draw_checkbox(kind, node, text_color);
            } else if constexpr (std::is_same_v<K, PickListNode>) {
                pick::draw_field(*this, kind, state_of<PickListState>(own_state), node);
            } else if constexpr (std::is_same_v<K, TogglerNode>) {
                draw_toggler(kind, node, text_color);
            } else if constexpr (std::is_same_v<K, ScrollableNode>) {
                draw_scrollable(kind, node, text_color, state_of<ScrollState>(own_state));
            } else if constexpr (std::is_same_v<K, TextNode>) {
                if (node.paragraph) {
                    const QColor color = to_qcolor(kind.color.value_or(text_color));
                    if (!cache_.draw_text(painter_, node.paragraph, b, kind.align_x, kind.align_y, color))
                        node.paragraph->draw(painter_, b, kind.align_x, kind.align_y, color);
                }
            } else if constexpr (std::is_same_v<K, ImageNode>) {
                if (!kind.handle || b.width <= 0 || b.height <= 0) return;
                const Rect src = picture_source(kind);
                if (src.width <= 0 || src.height <= 0) return;
                const Size fitted = fit_size(kind.fit, src.size(), b.size());
                const Rect target{b.x + (b.width - fitted.width) / 2, b.y + (b.height - fitted.height) / 2, fitted.width,
                                  fitted.height};
                const Rect visible = intersect(target, b);
                if (visible.width <= 0 || visible.height <= 0) return;
                const Radius radius = kind.radius.clamped(visible.size());
                painter_.save();
                painter_.setOpacity(painter_.opacity() * std::clamp(kind.opacity, 0.0f, 1.0f));
                if (!cache_.draw_image(painter_, kind.handle, src, target, visible, radius))
                    paint_image(painter_, kind.handle.image(), src, target, visible, radius);
                painter_.restore();
            } else if constexpr (std::is_same_v<K, SvgNode>) {
                const Size fitted = fit_size(kind.fit, kind.handle.size(), b.size());
                const Rect target{b.x + (b.width - fitted.width) / 2, b.y + (b.height - fitted.height) / 2, fitted.width,
                                  fitted.height};
                painter_.save();
                painter_.setClipRect(qrect(b), Qt::IntersectClip);
                cache_.draw_svg(painter_, kind.handle, target, kind.tint);
                painter_.restore();
            } else if constexpr (std::is_same_v<K, WidgetNode>) {
                if (kind.widget) kind.widget->draw(*this, node);
            }
        },
        node.element->kind);
    state_ = own_state;
    text_color_ = saved;
}

Renderer::Renderer() : text_(std::make_unique<TextCache>()), paint_(std::make_unique<PaintCache>()) {}
Renderer::~Renderer() = default;

LayoutNode Renderer::layout(const Element& root, Size window) { return ui::layout(root, window, *text_); }

void Renderer::draw(QPainter& painter, const LayoutNode& root, const DrawOptions& options) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    DrawContext ctx(painter, theme_, *paint_, options);
    ctx.draw(root);
}

void Renderer::paint_with(QPainter& painter, const DrawOptions& options, const std::function<void(DrawContext&)>& paint) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    DrawContext ctx(painter, theme_, *paint_, options);
    paint(ctx);
}

void Renderer::end_frame() {
    text_->trim();
    paint_->trim();
}

QImage Renderer::render(const Element& root, Size window, float scale, const DrawOptions& options) {
    const int w = int(std::ceil(window.width * scale)), h = int(std::ceil(window.height * scale));
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    LayoutNode tree = layout(root, window);
    {
        QPainter painter(&image);
        draw(painter, tree, options);
    }
    end_frame();
    return image;
}

std::size_t Renderer::cached_paint_items() const { return paint_->size(); }

}  // namespace qm::ui
