#include "ui/interface.hpp"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>

#include "ui/pick_list.hpp"
#include "ui/scrollable.hpp"
#include "ui/text_input.hpp"
#include "ui/widget.hpp"

namespace qm::ui {
namespace {

template <class K>
const K* kind_of(const LayoutNode& n) {
    return n.element ? std::get_if<K>(&n.element->kind) : nullptr;
}

// The element's kind, and for a widget of our own its type: state survives only while both stay.
std::size_t tag_of(const LayoutNode& n) {
    if (!n.element) return 1;
    std::size_t tag = n.element->kind.index() + 2;
    if (const auto* w = kind_of<WidgetNode>(n); w && w->widget) tag = tag * 1000003u ^ typeid(*w->widget).hash_code();
    return tag;
}

void reconcile(LayoutNode& n, StateNode& s) {
    const std::size_t tag = tag_of(n);
    if (s.tag != tag) {
        s = StateNode{};
        s.tag = tag;
        if (kind_of<ButtonNode>(n)) s.data = ButtonState{};
        else if (kind_of<TextInputNode>(n)) s.data = TextInputState{};
        else if (kind_of<ScrollableNode>(n)) s.data = ScrollState{};
        else if (kind_of<PickListNode>(n)) s.data = PickListState{};
        else if (const auto* w = kind_of<WidgetNode>(n); w && w->widget) s.data = w->widget->initial_state();
    }
    if (const auto* input = kind_of<TextInputNode>(n)) {
        auto& st = std::get<TextInputState>(s.data);
        if (!input->on_input) text_field::unfocus(st);
        text_field::clamp(st, *input);
    }
    s.children.resize(n.children.size());
    for (std::size_t i = 0; i < n.children.size(); ++i) reconcile(n.children[i], s.children[i]);
    // A fresh layout has the content at the start: move it to where the kept offset says.
    if (const auto* sc = kind_of<ScrollableNode>(n)) {
        auto& st = std::get<ScrollState>(s.data);
        st.applied = 0;
        scroll::scroll_to(*sc, st, n, scroll::actual_offset(*sc, st, n));
    }
}

bool over(const LayoutNode& n, std::optional<Point> cursor) { return cursor && n.bounds.contains(*cursor); }

// Visits the children of a node in the order pointer events reach them: a stack's layers from the top, the
// pointer hidden from the layers beneath one that takes presses under it; other nodes' children in order.
// The visitor returns true to stop.
template <class L, class F>
bool each_child(L& n, StateNode* s, std::optional<Point> cursor, F&& visit) {
    // What a scrollable shows ends at its bounds, and its scroll bar lies over the content.
    if (const auto* sc = kind_of<ScrollableNode>(n); sc && cursor) {
        const auto rail = scroll::rail(*sc, n);
        if (!n.bounds.contains(*cursor) || (rail && rail->contains(*cursor))) cursor.reset();
    }
    if (kind_of<StackNode>(n)) {
        for (std::size_t i = n.children.size(); i-- > 0;) {
            if (visit(n.children[i], s ? &s->children[i] : nullptr, cursor)) return true;
            if (cursor && takes_press(n.children[i], *cursor)) cursor.reset();
        }
        return false;
    }
    for (std::size_t i = 0; i < n.children.size(); ++i)
        if (visit(n.children[i], s ? &s->children[i] : nullptr, cursor)) return true;
    return false;
}

EventStatus on_scrollable(const ScrollableNode& sc, ScrollState& st, LayoutNode& n, const Event& e,
                          std::optional<Point> cursor, Shell& shell) {
    const bool vertical = sc.axis == Axis::Vertical;
    auto along = [&](Point p) { return vertical ? p.y : p.x; };
    auto moved = [&] {
        if (sc.on_scroll) shell.publish(sc.on_scroll(scroll::viewport(sc, st, n)));
        shell.request_redraw();
    };
    // The scroller follows the pointer, held where it was grabbed.
    auto drag_to = [&](Point p) {
        const Rect rail = *scroll::rail(sc, n);
        const Rect bar = *scroll::scroller(sc, st, n);
        const float free = vertical ? rail.height - bar.height : rail.width - bar.width;
        const float start = along(p) - st.grab - (vertical ? rail.y : rail.x);
        if (free > 0 && scroll::scroll_to(sc, st, n, start / free * scroll::max_offset(sc, n))) moved();
    };
    if (const auto* w = std::get_if<WheelScrolled>(&e)) {
        if (!over(n, cursor) || scroll::max_offset(sc, n) <= 0) return EventStatus::Ignored;
        float d = vertical ? w->delta.y : (w->delta.x != 0 ? w->delta.x : w->delta.y);
        if (!w->pixels) d *= scroll::LINE;
        if (scroll::scroll_to(sc, st, n, scroll::actual_offset(sc, st, n) - d)) moved();
        return EventStatus::Captured;
    }
    if (const auto* p = std::get_if<MousePressed>(&e); p && p->button == MouseButton::Left && cursor) {
        const auto rail = scroll::rail(sc, n);
        if (!rail || !rail->contains(*cursor)) return EventStatus::Ignored;
        const Rect bar = *scroll::scroller(sc, st, n);
        const float bar_length = vertical ? bar.height : bar.width;
        st.dragging = true;
        if (bar.contains(*cursor)) {
            st.grab = along(*cursor) - (vertical ? bar.y : bar.x);
        } else {  // a press on the rail brings the scroller's middle there
            st.grab = bar_length / 2;
            drag_to(*cursor);
        }
        shell.request_redraw();
        return EventStatus::Captured;
    }
    if (std::holds_alternative<MouseMoved>(e) && st.dragging) {
        if (cursor) drag_to(*cursor);
        return EventStatus::Captured;
    }
    if (const auto* r = std::get_if<MouseReleased>(&e); r && r->button == MouseButton::Left && st.dragging) {
        st.dragging = false;
        shell.request_redraw();
        return EventStatus::Captured;
    }
    if (std::holds_alternative<WindowUnfocused>(e)) st.dragging = false;
    return EventStatus::Ignored;
}

EventStatus route(LayoutNode& n, StateNode& s, const Event& e, std::optional<Point> cursor, Shell& shell) {
    // The scroll bar comes before the content it lies over.
    if (const auto* sc = kind_of<ScrollableNode>(n); sc && !std::holds_alternative<WheelScrolled>(e)) {
        auto& st = std::get<ScrollState>(s.data);
        if (on_scrollable(*sc, st, n, e, cursor, shell) == EventStatus::Captured) return EventStatus::Captured;
    }
    EventStatus status = EventStatus::Ignored;
    const bool stack = kind_of<StackNode>(n) != nullptr;
    each_child(n, &s, cursor, [&](LayoutNode& c, StateNode* cs, std::optional<Point> cc) {
        if (route(c, *cs, e, cc, shell) == EventStatus::Captured) status = EventStatus::Captured;
        // Layers lie over each other: what one captured the ones beneath never see. Side by side, every child
        // sees the event (a press elsewhere unfocuses an input).
        return stack && status == EventStatus::Captured;
    });
    if (status == EventStatus::Captured || !n.element) return status;

    const auto* press = std::get_if<MousePressed>(&e);
    const bool left_press = press && press->button == MouseButton::Left;
    if (const auto* b = kind_of<ButtonNode>(n)) {
        if (!b->on_press) return EventStatus::Ignored;
        auto& st = std::get<ButtonState>(s.data);
        if (left_press && over(n, cursor)) {
            st.pressed = true;
            shell.request_redraw();
            return EventStatus::Captured;
        }
        if (const auto* r = std::get_if<MouseReleased>(&e); r && r->button == MouseButton::Left && st.pressed) {
            st.pressed = false;
            shell.request_redraw();
            if (over(n, cursor)) shell.publish(*b->on_press);
            return EventStatus::Captured;
        }
        return EventStatus::Ignored;
    }
    if (const auto* m = kind_of<MouseAreaNode>(n)) {
        if (left_press && m->on_press && over(n, cursor)) {
            shell.publish(*m->on_press);
            return EventStatus::Captured;
        }
        return EventStatus::Ignored;
    }
    if (const auto* p = kind_of<PickListNode>(n)) {
        auto& st = std::get<PickListState>(s.data);
        if (!left_press) return EventStatus::Ignored;
        if (p->on_select && over(n, cursor)) {
            st.open = !st.open;
            st.hovered.reset();
            shell.request_redraw();
            return EventStatus::Captured;
        }
        if (st.open) {  // a press elsewhere closes the menu and goes on to what lies there
            st.open = false;
            shell.request_redraw();
        }
        return EventStatus::Ignored;
    }
    if (const auto* c = kind_of<CheckboxNode>(n)) {
        if (left_press && c->on_toggle && over(n, cursor)) {
            shell.publish(c->on_toggle(!c->checked));
            shell.request_redraw();
            return EventStatus::Captured;
        }
        return EventStatus::Ignored;
    }
    if (const auto* t = kind_of<TogglerNode>(n)) {
        if (left_press && t->on_toggle && over(n, cursor)) {
            shell.publish(t->on_toggle(!t->on));
            shell.request_redraw();
            return EventStatus::Captured;
        }
        return EventStatus::Ignored;
    }
    if (const auto* sc = kind_of<ScrollableNode>(n); sc && std::holds_alternative<WheelScrolled>(e))
        return on_scrollable(*sc, std::get<ScrollState>(s.data), n, e, cursor, shell);
    if (const auto* t = kind_of<TextInputNode>(n))
        return text_field::on_event(*t, std::get<TextInputState>(s.data), n, e, cursor, shell);
    if (const auto* w = kind_of<WidgetNode>(n); w && w->widget)
        if (auto* any = std::get_if<std::any>(&s.data)) return w->widget->on_event(*any, e, n, cursor, shell);
    return EventStatus::Ignored;
}

// The topmost node under the pointer that reacts to it, and the pointer's shape there.
const LayoutNode* interactive_at(const LayoutNode& n, const StateNode* s, std::optional<Point> cursor,
                                 CursorShape& shape) {
    if (!cursor) return nullptr;
    const LayoutNode* found = nullptr;
    each_child(n, const_cast<StateNode*>(s), cursor, [&](const LayoutNode& c, StateNode* cs, std::optional<Point> cc) {
        found = interactive_at(c, cs, cc, shape);
        return found != nullptr;
    });
    if (found || !n.element || !over(n, cursor)) return found;
    if (const auto* b = kind_of<ButtonNode>(n); b && b->on_press) return shape = CursorShape::PointingHand, &n;
    if (const auto* c = kind_of<CheckboxNode>(n); c && c->on_toggle) return shape = CursorShape::PointingHand, &n;
    if (const auto* t = kind_of<TogglerNode>(n); t && t->on_toggle) return shape = CursorShape::PointingHand, &n;
    if (const auto* p = kind_of<PickListNode>(n); p && p->on_select) return shape = CursorShape::PointingHand, &n;
    if (const auto* sc = kind_of<ScrollableNode>(n)) {
        const auto rail = scroll::rail(*sc, n);
        if (rail && rail->contains(*cursor)) return shape = CursorShape::Arrow, &n;
    }
    if (const auto* t = kind_of<TextInputNode>(n); t && t->on_input) return shape = CursorShape::IBeam, &n;
    if (const auto* m = kind_of<MouseAreaNode>(n); m && m->on_press) return shape = CursorShape::Arrow, &n;
    if (const auto* w = kind_of<WidgetNode>(n); w && w->widget && s) {
        static const std::any none;
        const auto* any = std::get_if<std::any>(&s->data);
        const CursorShape own = w->widget->interaction(any ? *any : none, n, cursor);
        if (own != CursorShape::Arrow || w->widget->takes_press(n, *cursor)) return shape = own, &n;
    }
    return nullptr;
}

struct OpenMenu {
    const PickListNode* list;
    PickListState* state;
    const LayoutNode* field;
    Rect bounds;
};

std::optional<OpenMenu> find_menu(const LayoutNode& n, StateNode& s, Size window) {
    if (const auto* p = kind_of<PickListNode>(n)) {
        auto& st = std::get<PickListState>(s.data);
        if (st.open && p->on_select && !p->options.empty()) return OpenMenu{p, &st, &n, pick::menu_bounds(*p, n, window)};
    }
    for (std::size_t i = 0; i < n.children.size(); ++i)
        if (auto m = find_menu(n.children[i], s.children[i], window)) return m;
    return std::nullopt;
}

// The innermost tooltip whose content is under the pointer (as the layers above leave it).
const LayoutNode* find_tooltip(const LayoutNode& n, const StateNode* s, std::optional<Point> cursor) {
    if (!cursor) return nullptr;
    const LayoutNode* found = nullptr;
    each_child(n, const_cast<StateNode*>(s), cursor, [&](const LayoutNode& c, StateNode* cs, std::optional<Point> cc) {
        found = find_tooltip(c, cs, cc);
        return found != nullptr;
    });
    if (!found && kind_of<TooltipNode>(n) && over(n, cursor)) return &n;
    return found;
}

Rect tip_place(TooltipPosition position, float gap, Rect content, Size tip, Point cursor, Size window) {
    Point at;
    switch (position) {
        case TooltipPosition::Top: at = {content.center().x - tip.width / 2, content.y - gap - tip.height}; break;
        case TooltipPosition::Bottom: at = {content.center().x - tip.width / 2, content.bottom() + gap}; break;
        case TooltipPosition::Left: at = {content.x - gap - tip.width, content.center().y - tip.height / 2}; break;
        case TooltipPosition::Right: at = {content.right() + gap, content.center().y - tip.height / 2}; break;
        case TooltipPosition::FollowCursor: at = {cursor.x, cursor.y - gap - tip.height}; break;
    }
    at.x = std::clamp(at.x, 0.0f, std::max(0.0f, window.width - tip.width));
    at.y = std::clamp(at.y, 0.0f, std::max(0.0f, window.height - tip.height));
    return {at.x, at.y, tip.width, tip.height};
}

struct Input {
    const LayoutNode* node;
    const TextInputNode* element;
    TextInputState* state;
};

void collect_inputs(const LayoutNode& n, StateNode& s, std::vector<Input>& out) {
    if (const auto* t = kind_of<TextInputNode>(n); t && t->on_input)
        out.push_back({&n, t, &std::get<TextInputState>(s.data)});
    for (std::size_t i = 0; i < n.children.size(); ++i) collect_inputs(n.children[i], s.children[i], out);
}

}  // namespace

Interface::Interface() = default;
Interface::~Interface() = default;

void Interface::rebuild(const Element& root, Size window) {
    window_ = window;
    layout_ = renderer_.layout(root, window);
    reconcile(layout_, state_);
}

Interface::Outcome Interface::on_event(const Event& event, Clipboard* clipboard, Clock::time_point now) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, MouseMoved> || std::is_same_v<E, MousePressed> ||
                          std::is_same_v<E, MouseReleased> || std::is_same_v<E, WheelScrolled>)
                cursor_ = e.position;
            else if constexpr (std::is_same_v<E, CursorLeft>)
                cursor_.reset();
        },
        event);
    Shell shell(clipboard, now);
    Outcome out;
    out.status = on_menu(event, shell);
    if (out.status == EventStatus::Ignored) out.status = route(layout_, state_, event, cursor_, shell);

    // A press that focused an input takes the focus from every other one (layers beneath never saw it).
    if (std::holds_alternative<MousePressed>(event)) {
        std::vector<Input> inputs;
        collect_inputs(layout_, state_, inputs);
        const Input* newest = nullptr;
        for (const auto& i : inputs)
            if (i.state->focused && i.state->focused_at == now) newest = &i;
        if (newest)
            for (const auto& i : inputs)
                if (&i != newest && i.state->focused) text_field::unfocus(*i.state);
    }
    CursorShape shape = CursorShape::Arrow;
    const void* hovered = interactive_at(layout_, &state_, cursor_, shape);
    const void* tip = find_tooltip(layout_, &state_, cursor_);
    out.redraw = shell.redraw_requested() || hovered != hovered_ || tip != hovered_tip_;
    hovered_ = hovered;
    hovered_tip_ = tip;
    out.messages = std::move(shell.messages());
    return out;
}

namespace {

void each_scrollable(LayoutNode& n, StateNode& s, const std::string& id,
                     const std::function<void(const ScrollableNode&, ScrollState&, LayoutNode&)>& f) {
    if (const auto* sc = kind_of<ScrollableNode>(n); sc && n.element->id == id) f(*sc, std::get<ScrollState>(s.data), n);
    for (std::size_t i = 0; i < n.children.size(); ++i) each_scrollable(n.children[i], s.children[i], id, f);
}

}  // namespace

// An open menu lies over everything: it sees the pointer first and hides it from what lies beneath.
EventStatus Interface::on_menu(const Event& event, Shell& shell) {
    auto menu = find_menu(layout_, state_, window_);
    if (!menu) return EventStatus::Ignored;
    const bool inside = cursor_ && menu->bounds.contains(*cursor_);
    if (std::holds_alternative<MouseMoved>(event)) {
        const auto row = inside ? pick::row_at(*menu->list, menu->bounds, *cursor_) : std::nullopt;
        if (row != menu->state->hovered) shell.request_redraw();
        menu->state->hovered = row;
        return inside ? EventStatus::Captured : EventStatus::Ignored;
    }
    if (const auto* p = std::get_if<MousePressed>(&event); p && inside) {
        if (p->button != MouseButton::Left) return EventStatus::Captured;
        if (const auto row = pick::row_at(*menu->list, menu->bounds, *cursor_)) {
            shell.publish(menu->list->on_select(*row));
            menu->state->open = false;
            menu->state->hovered.reset();
            shell.request_redraw();
        }
        return EventStatus::Captured;
    }
    if (const auto* k = std::get_if<KeyPressed>(&event); k && k->key.key == NamedKey::Escape) {
        menu->state->open = false;
        shell.request_redraw();
        return EventStatus::Captured;
    }
    if (std::holds_alternative<WindowUnfocused>(event)) {
        menu->state->open = false;
        shell.request_redraw();
    }
    return inside && (std::holds_alternative<MouseReleased>(event) || std::holds_alternative<WheelScrolled>(event))
               ? EventStatus::Captured
               : EventStatus::Ignored;
}

bool Interface::operate(const WidgetOperation& op, Clock::time_point now) {
    if (op.kind == WidgetOperation::Kind::ScrollBy || op.kind == WidgetOperation::Kind::SnapTo) {
        bool moved = false;
        each_scrollable(layout_, state_, op.id, [&](const ScrollableNode& sc, ScrollState& st, LayoutNode& n) {
            const float amount = sc.axis == Axis::Vertical ? op.amount.y : op.amount.x;
            const float target = op.kind == WidgetOperation::Kind::ScrollBy
                                     ? scroll::actual_offset(sc, st, n) + amount
                                     : std::clamp(amount, 0.0f, 1.0f) * scroll::max_offset(sc, n);
            moved = scroll::scroll_to(sc, st, n, target) || moved;
        });
        return moved;
    }
    std::vector<Input> inputs;
    collect_inputs(layout_, state_, inputs);
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].state->focused) current = i;
    std::optional<std::size_t> target;
    switch (op.kind) {
        case WidgetOperation::Kind::Focus:
            for (std::size_t i = 0; i < inputs.size(); ++i)
                if (inputs[i].node->element->id == op.id) target = i;
            if (!target) return false;  // no such input in this tree: the focus stays where it is
            break;
        case WidgetOperation::Kind::FocusNext:
            if (inputs.empty()) return false;
            target = current ? (*current + 1) % inputs.size() : 0;
            break;
        case WidgetOperation::Kind::FocusPrevious:
            if (inputs.empty()) return false;
            target = current ? (*current + inputs.size() - 1) % inputs.size() : inputs.size() - 1;
            break;
        case WidgetOperation::Kind::Unfocus:
        case WidgetOperation::Kind::ScrollBy:
        case WidgetOperation::Kind::SnapTo: break;
    }
    if (target == current && current) return false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (target && i == *target) text_field::focus(*inputs[i].state, *inputs[i].element, now);
        else if (inputs[i].state->focused) text_field::unfocus(*inputs[i].state);
    }
    return target != current;
}

std::optional<std::string> Interface::focused() const {
    std::vector<Input> inputs;
    collect_inputs(layout_, const_cast<StateNode&>(state_), inputs);
    for (const auto& i : inputs)
        if (i.state->focused) return i.node->element->id;
    return std::nullopt;
}

CursorShape Interface::cursor_shape() const {
    if (auto menu = find_menu(layout_, const_cast<StateNode&>(state_), window_); menu && cursor_ && menu->bounds.contains(*cursor_))
        return CursorShape::PointingHand;
    CursorShape shape = CursorShape::Arrow;
    interactive_at(layout_, &state_, cursor_, shape);
    return shape;
}

std::optional<Clock::time_point> Interface::next_blink(Clock::time_point now) const {
    std::vector<Input> inputs;
    collect_inputs(layout_, const_cast<StateNode&>(state_), inputs);
    for (const auto& i : inputs) {
        if (!i.state->focused || i.state->has_selection()) continue;
        const auto since = now - i.state->focused_at;
        return i.state->focused_at + text_field::BLINK * (since / text_field::BLINK + 1);
    }
    return std::nullopt;
}

void Interface::draw(QPainter& painter, Clock::time_point now) {
    auto menu = find_menu(layout_, state_, window_);
    const bool over_menu = menu && cursor_ && menu->bounds.contains(*cursor_);
    const std::optional<Point> cursor = over_menu ? std::nullopt : cursor_;
    renderer_.draw(painter, layout_, {cursor, &state_, now});

    // Overlays, over everything: the tooltip under the pointer, then an open menu.
    if (const LayoutNode* n = find_tooltip(layout_, &state_, cursor)) {
        const auto& t = std::get<TooltipNode>(n->element->kind);
        Element box = container(t.tip).padding(t.padding).style(t.style);
        LayoutNode tip = renderer_.layout(box, window_);
        const Rect place = tip_place(t.position, t.gap, n->bounds, tip.bounds.size(), *cursor, window_);
        tip.translate({place.x - tip.bounds.x, place.y - tip.bounds.y});
        renderer_.draw(painter, tip, {});
    }
    if (menu)
        renderer_.paint_with(painter, {cursor_, nullptr, now},
                             [&](DrawContext& ctx) { pick::draw_menu(ctx, *menu->list, *menu->state, *menu->field, menu->bounds); });
}

QImage Interface::render(float scale, Clock::time_point now) {
    const int w = int(std::ceil(window_.width * scale)), h = int(std::ceil(window_.height * scale));
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        draw(painter, now);
    }
    return image;
}

}  // namespace qm::ui
