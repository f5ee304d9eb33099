#include "ui/interface.hpp"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>

#include "ui/widget.hpp"
#include "ui/widgets.hpp"
#include "ui/widgets/modal_guard.hpp"

namespace qm::ui {
namespace {

// T, const when S is: walks that only read the kept state get it read-only.
template <class S, class T>
using same_const = std::conditional_t<std::is_const_v<S>, const T, T>;

template <class K>
const K* kind_of(const LayoutNode& n) {
    return n.element ? std::get_if<K>(&n.element->kind) : nullptr;
}

// Mixes a widget's own type into the tag of its kind.
constexpr std::size_t TYPE_TAG_MIX = 1000003u;

void after_layout(const WidgetNode& widget, LayoutNode& n, StateNode& s);

// The element's kind (and for a widget of our own its type) tags its state: it survives only while both stay.
void reconcile(LayoutNode& n, StateNode& s) {
    if (!n.element) {  // an inner node of a widget of our own
        if (s.tag != 1) s = StateNode{.tag = 1};
        s.children.resize(n.children.size());
        for (std::size_t i = 0; i < n.children.size(); ++i) reconcile(n.children[i], s.children[i]);
        return;
    }
    std::visit(
        [&](const auto& kind) {
            using B = BehaviorOf<decltype(kind)>;
            std::size_t tag = n.element->kind.index() + 2;
            if (const std::size_t own = B::type_tag(kind)) tag = tag * TYPE_TAG_MIX ^ own;
            if (s.tag != tag) {
                s = StateNode{.tag = tag};
                s.data.template emplace<typename B::State>(B::initial_state(kind));
            }
            s.children.resize(n.children.size());
            for (std::size_t i = 0; i < n.children.size(); ++i) reconcile(n.children[i], s.children[i]);
            B::rebuilt(kind, std::get<typename B::State>(s.data), n);
            if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, WidgetNode>) after_layout(kind, n, s);
        },
        n.element->kind);
}

bool over(const LayoutNode& n, std::optional<Point> cursor) { return cursor && n.bounds.contains(*cursor); }

bool layered(const LayoutNode& n) {
    return n.element && std::visit([](const auto& kind) { return BehaviorOf<decltype(kind)>::LAYERED; }, n.element->kind);
}

bool is_key(const Event& e) {
    return std::holds_alternative<KeyPressed>(e) || std::holds_alternative<KeyReleased>(e) ||
           std::holds_alternative<ModifiersChanged>(e);
}

// The first of a node's children that keys reach: a stack's topmost modal guard keeps them from the layers
// beneath it.
std::size_t first_key_child(const LayoutNode& n) {
    if (!layered(n)) return 0;
    for (std::size_t i = n.children.size(); i-- > 0;)
        if (is_modal_guard(n.children[i])) return i;
    return 0;
}

// Visits the children of a node in the order pointer events reach them, each with the pointer as it sees it:
// layers from the top, the pointer hidden from the layers beneath one that takes presses under it; other
// nodes' children in order. The visitor returns true to stop.
template <class L, class S, class F>
bool each_child(L& n, S& s, std::optional<Point> cursor, F&& visit) {
    if (n.element)
        cursor = std::visit([&](const auto& kind) { return BehaviorOf<decltype(kind)>::content_cursor(kind, n, cursor); },
                            n.element->kind);
    if (layered(n)) {
        for (std::size_t i = n.children.size(); i-- > 0;) {
            if (visit(n.children[i], s.children[i], cursor)) return true;
            if (cursor && takes_press(n.children[i], *cursor)) cursor.reset();
        }
        return false;
    }
    for (std::size_t i = 0; i < n.children.size(); ++i)
        if (visit(n.children[i], s.children[i], cursor)) return true;
    return false;
}

// The element's own handling of the event: before its children see it, or after none of them captured it.
template <bool BEFORE_CHILDREN>
EventStatus own_event(LayoutNode& n, StateNode& s, const Event& e, std::optional<Point> cursor, Shell& shell) {
    return std::visit(
        [&](const auto& kind) {
            using B = BehaviorOf<decltype(kind)>;
            auto& state = std::get<typename B::State>(s.data);
            if constexpr (BEFORE_CHILDREN)
                return B::on_event_before(kind, state, n, e, cursor, shell);
            else
                return B::on_event(kind, state, n, e, cursor, shell);
        },
        n.element->kind);
}

// A widget of our own that holds a drag follows the pointer wherever it is in the window, even where a
// scrollable or a layer above hides it from the rest of the content.
bool holds_pointer(const LayoutNode& n, const StateNode& s) {
    const auto* w = kind_of<WidgetNode>(n);
    return w && w->widget && w->widget->holds_pointer(std::get<std::any>(s.data));
}

// `window_cursor` is the pointer as the window knows it, for the widgets that hold a drag.
EventStatus route(LayoutNode& n, StateNode& s, const Event& e, std::optional<Point> cursor,
                  std::optional<Point> window_cursor, Shell& shell) {
    if (holds_pointer(n, s)) cursor = window_cursor;
    if (n.element && own_event<true>(n, s, e, cursor, shell) == EventStatus::Captured) return EventStatus::Captured;
    EventStatus status = EventStatus::Ignored;
    const bool stop_at_capture = layered(n);
    const LayoutNode* last = is_key(e) && stop_at_capture && !n.children.empty() ? &n.children[first_key_child(n)] : nullptr;
    each_child(n, s, cursor, [&](LayoutNode& c, StateNode& cs, std::optional<Point> cc) {
        if (route(c, cs, e, cc, window_cursor, shell) == EventStatus::Captured) status = EventStatus::Captured;
        // Layers lie over each other: what one captured the ones beneath never see, nor the keys what a modal
        // guard covers. Side by side, every child sees the event (a press elsewhere unfocuses an input).
        return (stop_at_capture && status == EventStatus::Captured) || &c == last;
    });
    if (status == EventStatus::Captured || !n.element) return status;
    return own_event<false>(n, s, e, cursor, shell);
}

// The topmost node under the pointer that reacts to it, and the pointer's shape there.
const LayoutNode* interactive_at(const LayoutNode& n, const StateNode& s, std::optional<Point> cursor,
                                 CursorShape& shape) {
    if (!cursor) return nullptr;
    const LayoutNode* found = nullptr;
    each_child(n, s, cursor, [&](const LayoutNode& c, const StateNode& cs, std::optional<Point> cc) {
        found = interactive_at(c, cs, cc, shape);
        return found != nullptr;
    });
    if (found || !n.element || !over(n, cursor)) return found;
    const auto own = std::visit(
        [&](const auto& kind) {
            using B = BehaviorOf<decltype(kind)>;
            return B::interaction(kind, std::get<typename B::State>(s.data), n, *cursor);
        },
        n.element->kind);
    if (!own) return nullptr;
    shape = *own;
    return &n;
}

template <class S>
struct OpenMenu {
    const PickListNode* list;
    same_const<S, PickListState>* state;
    const LayoutNode* field;
    Rect bounds;
};

template <class S>
std::optional<OpenMenu<S>> find_menu(const LayoutNode& n, S& s, Size window) {
    if (const auto* p = kind_of<PickListNode>(n)) {
        auto& st = std::get<PickListState>(s.data);
        if (st.open && p->on_select && !p->options.empty())
            return OpenMenu<S>{p, &st, &n, pick::menu_bounds(*p, n, window)};
    }
    for (std::size_t i = 0; i < n.children.size(); ++i)
        if (auto m = find_menu(n.children[i], s.children[i], window)) return m;
    return std::nullopt;
}

// The innermost tooltip whose content is under the pointer (as the layers above leave it).
const LayoutNode* find_tooltip(const LayoutNode& n, const StateNode& s, std::optional<Point> cursor) {
    if (!cursor) return nullptr;
    const LayoutNode* found = nullptr;
    each_child(n, s, cursor, [&](const LayoutNode& c, const StateNode& cs, std::optional<Point> cc) {
        found = find_tooltip(c, cs, cc);
        return found != nullptr;
    });
    if (!found && kind_of<TooltipNode>(n) && over(n, cursor)) return &n;
    return found;
}

// A widget that takes the keyboard focus: a text input or a text view that takes input. One of them at most is
// focused at a time, and it sees the keys before everything else.
template <class S>
struct Focusable {
    const LayoutNode* node;
    const TextInputNode* input = nullptr;  // with `input_state`; else a text view with `view_state`
    same_const<S, TextInputState>* input_state = nullptr;
    same_const<S, TextViewState>* view_state = nullptr;

    bool focused() const { return input_state ? input_state->focused : view_state->focused; }
    Clock::time_point focused_at() const { return input_state ? input_state->focused_at : view_state->focused_at; }
    void focus(Clock::time_point now) const {
        if (input_state) return text_field::focus(*input_state, *input, now);
        view_state->focused = true;
        view_state->focused_at = now;
    }
    void unfocus() const {
        if (input_state) return text_field::unfocus(*input_state);
        view_state->focused = view_state->dragging = false;
    }
};

// Every focusable widget of the tree, or (`key_reach`) only those that keys reach.
template <class S>
void collect_focusables(const LayoutNode& n, S& s, std::vector<Focusable<S>>& out, bool key_reach) {
    if (const auto* t = kind_of<TextInputNode>(n); t && t->on_input)
        out.push_back({.node = &n, .input = t, .input_state = &std::get<TextInputState>(s.data)});
    if (const auto* v = kind_of<TextViewNode>(n); v && v->on_action)
        out.push_back({.node = &n, .view_state = &std::get<TextViewState>(s.data)});
    for (std::size_t i = key_reach ? first_key_child(n) : 0; i < n.children.size(); ++i)
        collect_focusables(n.children[i], s.children[i], out, key_reach);
}

template <class S>
std::vector<Focusable<S>> focusables_of(const LayoutNode& n, S& s, bool key_reach = false) {
    std::vector<Focusable<S>> out;
    collect_focusables(n, s, out, key_reach);
    return out;
}

// The focused widget sees the keys before everything else, unless a modal guard covers it.
bool route_to_focused(LayoutNode& n, StateNode& s, const Event& e, Shell& shell, EventStatus& status) {
    const bool focused = (kind_of<TextInputNode>(n) && std::get<TextInputState>(s.data).focused) ||
                         (kind_of<TextViewNode>(n) && std::get<TextViewState>(s.data).focused);
    if (focused) {
        status = own_event<false>(n, s, e, std::nullopt, shell);
        return true;
    }
    for (std::size_t i = first_key_child(n); i < n.children.size(); ++i)
        if (route_to_focused(n.children[i], s.children[i], e, shell, status)) return true;
    return false;
}

// The scrollables of this id (ids need not be unique).
void each_scrollable(LayoutNode& n, StateNode& s, const std::string& id,
                     const std::function<void(const ScrollableNode&, ScrollState&, LayoutNode&)>& f) {
    if (const auto* sc = kind_of<ScrollableNode>(n); sc && n.element->id == id) f(*sc, std::get<ScrollState>(s.data), n);
    for (std::size_t i = 0; i < n.children.size(); ++i) each_scrollable(n.children[i], s.children[i], id, f);
}

// Scrolls every scrollable of the operation's id below the node; true when one moved.
bool scroll_below(LayoutNode& root, StateNode& state, const WidgetOperation& op) {
    bool moved = false;
    each_scrollable(root, state, op.id, [&](const ScrollableNode& sc, ScrollState& st, LayoutNode& n) {
        const float amount = sc.axis == Axis::Vertical ? op.amount.y : op.amount.x;
        // Anchored at the end, amounts count from the end: 0 is the end, a negative amount moves toward it.
        const float sign = sc.anchor_end ? -1.0f : 1.0f;
        const float share = std::clamp(amount, 0.0f, 1.0f);
        const float target = op.kind == WidgetOperation::Kind::ScrollBy
                                 ? scroll::actual_offset(sc, st, n) + sign * amount
                                 : (sc.anchor_end ? 1 - share : share) * scroll::max_offset(sc, n);
        moved = scroll::scroll_to(sc, st, n, target) || moved;
    });
    return moved;
}

class SubtreeScroll final : public ScrollOperations {
public:
    SubtreeScroll(LayoutNode& n, StateNode& s) : n_(n), s_(s) {}
    bool scroll_by(std::string_view id, Vector amount) override {
        return scroll_below(n_, s_, {WidgetOperation::Kind::ScrollBy, std::string(id), amount});
    }
    bool snap_to(std::string_view id, Vector relative) override {
        return scroll_below(n_, s_, {WidgetOperation::Kind::SnapTo, std::string(id), relative});
    }

private:
    LayoutNode& n_;
    StateNode& s_;
};

void after_layout(const WidgetNode& widget, LayoutNode& n, StateNode& s) {
    if (!widget.widget) return;
    SubtreeScroll scroll(n, s);
    widget.widget->after_layout(std::get<std::any>(s.data), n, scroll);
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
            // A pointer outside the window (a drag that left it) is as unknown as one that left it.
            if constexpr (std::is_same_v<E, MouseMoved> || std::is_same_v<E, MousePressed> ||
                          std::is_same_v<E, MouseReleased> || std::is_same_v<E, WheelScrolled>) {
                if (Rect{0, 0, window_.width, window_.height}.contains(e.position)) cursor_ = e.position;
                else cursor_.reset();
            } else if constexpr (std::is_same_v<E, CursorLeft>) {
                cursor_.reset();
            }
        },
        event);
    Shell shell(clipboard, now);
    Outcome out;
    out.status = on_menu(event, shell);
    // Keys go to the focused input first: what it captures (its caret's arrows) goes no further.
    if (out.status == EventStatus::Ignored &&
        (std::holds_alternative<KeyPressed>(event) || std::holds_alternative<KeyReleased>(event)))
        route_to_focused(layout_, state_, event, shell, out.status);
    if (out.status == EventStatus::Ignored) out.status = route(layout_, state_, event, cursor_, cursor_, shell);

    // A press that focused a widget takes the focus from every other one (layers beneath never saw it).
    if (std::holds_alternative<MousePressed>(event)) {
        const auto focusables = focusables_of(layout_, state_);
        const Focusable<StateNode>* newest = nullptr;
        for (const auto& f : focusables)
            if (f.focused() && f.focused_at() == now) newest = &f;
        if (newest)
            for (const auto& f : focusables)
                if (&f != newest && f.focused()) f.unfocus();
    }
    CursorShape shape = CursorShape::Arrow;
    const void* hovered = interactive_at(layout_, state_, cursor_, shape);
    const void* tip = find_tooltip(layout_, state_, cursor_);
    out.redraw = shell.redraw_requested() || hovered != hovered_ || tip != hovered_tip_;
    hovered_ = hovered;
    hovered_tip_ = tip;
    out.messages = std::move(shell.messages());
    return out;
}

// An open menu lies over everything: it sees the pointer first and hides it from what lies beneath.
EventStatus Interface::on_menu(const Event& event, Shell& shell) {
    auto menu = find_menu(layout_, state_, window_);
    if (!menu) return EventStatus::Ignored;
    return pick::on_menu_event(*menu->list, *menu->state, menu->bounds, event, cursor_, shell);
}

bool Interface::operate(const WidgetOperation& op, Clock::time_point now) {
    if (op.kind == WidgetOperation::Kind::ScrollBy || op.kind == WidgetOperation::Kind::SnapTo)
        return scroll_below(layout_, state_, op);
    const auto focusables = focusables_of(layout_, state_);
    const LayoutNode* current = nullptr;
    for (const auto& f : focusables)
        if (f.focused()) current = f.node;
    const LayoutNode* target = nullptr;
    // Next and previous are keys (Tab): they go round the widgets that keys reach.
    const auto reached = op.kind == WidgetOperation::Kind::FocusNext || op.kind == WidgetOperation::Kind::FocusPrevious
                             ? focusables_of(layout_, state_, true)
                             : decltype(focusables){};
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < reached.size(); ++i)
        if (reached[i].node == current) at = i;
    switch (op.kind) {
        case WidgetOperation::Kind::Focus:
            for (const auto& f : focusables)
                if (f.node->element->id == op.id) target = f.node;
            if (!target) return false;  // no such widget in this tree: the focus stays where it is
            break;
        case WidgetOperation::Kind::FocusNext:
            if (reached.empty()) return false;
            target = reached[at ? (*at + 1) % reached.size() : 0].node;
            break;
        case WidgetOperation::Kind::FocusPrevious:
            if (reached.empty()) return false;
            target = reached[at ? (*at + reached.size() - 1) % reached.size() : reached.size() - 1].node;
            break;
        case WidgetOperation::Kind::Unfocus:
        case WidgetOperation::Kind::ScrollBy:
        case WidgetOperation::Kind::SnapTo: break;
    }
    if (target == current && current) return false;
    for (const auto& f : focusables) {
        if (f.node == target) f.focus(now);
        else if (f.focused()) f.unfocus();
    }
    return target != current;
}

std::optional<std::string> Interface::focused() const {
    for (const auto& f : focusables_of(layout_, state_))
        if (f.focused()) return f.node->element->id;
    return std::nullopt;
}

CursorShape Interface::cursor_shape() const {
    if (auto menu = find_menu(layout_, state_, window_); menu && cursor_ && menu->bounds.contains(*cursor_))
        return CursorShape::PointingHand;
    CursorShape shape = CursorShape::Arrow;
    interactive_at(layout_, state_, cursor_, shape);
    return shape;
}

std::optional<Clock::time_point> Interface::next_blink(Clock::time_point now) const {
    for (const auto& f : focusables_of(layout_, state_)) {
        const TextInputState* i = f.input_state;
        if (!i || !i->focused || i->has_selection()) continue;
        const auto since = now - i->focused_at;
        return i->focused_at + text_field::BLINK * (since / text_field::BLINK + 1);
    }
    return std::nullopt;
}

void Interface::draw(QPainter& painter, Clock::time_point now) {
    auto menu = find_menu(layout_, state_, window_);
    const bool over_menu = menu && cursor_ && menu->bounds.contains(*cursor_);
    const std::optional<Point> cursor = over_menu ? std::nullopt : cursor_;
    renderer_.draw(painter, layout_, {cursor, &state_, now});

    // Overlays, over everything: the tooltip under the pointer, then an open menu.
    if (const LayoutNode* n = find_tooltip(layout_, state_, cursor))
        renderer_.draw(painter, tip::layout(std::get<TooltipNode>(n->element->kind), n->bounds, *cursor, window_, renderer_), {});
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
