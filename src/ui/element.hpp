// The element tree: what a view returns. An Element is an immutable, cheaply copied value; builders
// (`ui::container(child).width(39).padding(0)`) fill one kind's record and turn into an Element where one is
// expected. Each frame the tree is laid out (layout.hpp) and drawn (render.hpp); nothing in it is retained.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "ui/handles.hpp"
#include "ui/message.hpp"
#include "ui/style.hpp"
#include "ui/text_view_node.hpp"
#include "ui/types.hpp"
#include "ui/viewport.hpp"

namespace qm::ui {

struct Node;
class Widget;

class Element {
public:
    Element() = default;  // nothing: lays out as an empty 0 × 0 space
    explicit Element(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    const Node* node() const { return node_.get(); }
    explicit operator bool() const { return node_ != nullptr; }
    // The kind's record when the element is of that kind, else null.
    template <class Kind>
    const Kind* as() const;
    Sizing sizing() const;

private:
    std::shared_ptr<const Node> node_;
};

struct SpaceNode {
    Length width;
    Length height;
};

struct ContainerNode {
    Element content;
    Length width;
    Length height;
    float max_width = UNBOUNDED;  // outer width, padding included
    float max_height = UNBOUNDED;
    Padding padding;
    Align align_x = Align::Start;
    Align align_y = Align::Start;
    ContainerStyleFn style;  // empty: no look of its own, texts inherit their colour
    bool clip = false;
};

enum class Axis : std::uint8_t { Horizontal, Vertical };

// A row (horizontal) or a column (vertical).
struct FlexNode {
    Axis axis = Axis::Horizontal;
    std::vector<Element> children;
    float spacing = 0;
    Padding padding;
    Align align_x = Align::Start;  // of the children of a column (a row places its children from the start)
    Align align_y = Align::Start;  // of the children of a row (a column places its children from the top)
    Length width;
    Length height;
    bool clip = false;
};

// Layers drawn in order, later ones above; the stack takes the size of its first layer.
struct StackNode {
    std::vector<Element> layers;
    Length width;
    Length height;
};

// Calls the view at layout time with the size it is given. It fills the width; a Shrink height (or a Fill one
// under an unbounded limit) gives the view the height limit and takes the height of what it built.
struct ResponsiveNode {
    std::function<Element(Size)> view;
    Length height = Fill;
};

// One run of rich text. Absent fields take the text's own values.
struct Span {
    std::string text;
    std::optional<Color> color;
    std::optional<float> size;
    std::optional<Font> font;
    bool underline = false;
    bool strikethrough = false;

    Span&& with_color(Color c) { color = c; return std::move(*this); }
    Span&& with_size(float s) { size = s; return std::move(*this); }
    Span&& with_font(Font f) { font = f; return std::move(*this); }
    Span&& with_underline(bool on = true) { underline = on; return std::move(*this); }
    Span&& with_strikethrough(bool on = true) { strikethrough = on; return std::move(*this); }
    friend bool operator==(const Span&, const Span&) = default;
};

// Plain text (spans empty) or rich text (content empty, spans given).
struct TextNode {
    std::string content;
    std::vector<Span> spans;
    std::optional<float> size;    // absent: DEFAULT_TEXT_SIZE
    std::optional<Color> color;   // absent: inherited from the nearest styled container or button
    Font font = DEFAULT_FONT;
    LineHeight line_height;
    Align align_x = Align::Start;
    Align align_y = Align::Start;
    Wrapping wrapping = Wrapping::WordOrGlyph;
    Length width;
    Length height;

    float text_size() const { return size.value_or(DEFAULT_TEXT_SIZE); }
};

struct ImageNode {
    ImageHandle handle;
    Length width;
    Length height;
    ContentFit fit = ContentFit::Contain;
    std::optional<Rect> crop;  // source rectangle in pixels; clamped to the picture
    Radius radius;
    float opacity = 1;
};

struct SvgNode {
    SvgHandle handle;
    Length width;
    Length height;
    ContentFit fit = ContentFit::Contain;
    std::optional<Color> tint;  // absent: the document's own colours
};

// A button without a message is disabled and draws its disabled look.
struct ButtonNode {
    Element content;
    Length width;
    Length height;
    Padding padding{5, 10};
    ButtonStyleFn style;  // empty: default_button_style
    std::optional<Message> on_press;
    bool clip = false;
};

// A widget of our own with its own layout and drawing (widget.hpp).
struct WidgetNode {
    std::shared_ptr<const Widget> widget;
};

// An area around its content that sends its message on a left press the content did not take, and captures
// the press.
struct MouseAreaNode {
    Element content;
    std::optional<Message> on_press;
};

// A one-line text field. Without `on_input` it is disabled: drawn so, and deaf to the pointer and the keys.
struct TextInputNode {
    std::string placeholder;
    std::string value;
    std::function<Message(std::string)> on_input;  // gets the whole new text
    std::optional<Message> on_submit;               // Enter
    bool secure = false;                            // masked; copy and cut do nothing
    std::optional<float> size;                      // absent: DEFAULT_TEXT_SIZE
    Font font = DEFAULT_FONT;
    LineHeight line_height;
    Padding padding{5};
    Length width = Fill;
    TextInputStyleFn style;  // empty: default_text_input_style

    float text_size() const { return size.value_or(DEFAULT_TEXT_SIZE); }
};

// A box with a check mark and a label; a left press anywhere on it sends `on_toggle` with the new state.
// Without `on_toggle` it is disabled.
struct CheckboxNode {
    std::string label;
    bool checked = false;
    std::function<Message(bool)> on_toggle;
    float box_size = 16;
    float spacing = 8;
    std::optional<float> text_size;
    Font font = DEFAULT_FONT;
    Length width;
    CheckboxStyleFn style;  // empty: default_checkbox_style
};

// Content taller (or wider) than its box, scrolled by the wheel and a scroll bar drawn over the content's
// edge or laid out beside it. Anchored at the end, it stays at the end while the content grows, and scroll_by,
// snap_to and the viewport count from the end (0 is the end; a negative amount moves toward it). Found by its id
// for scroll_by and snap_to.
struct ScrollableNode {
    Element content;
    Axis axis = Axis::Vertical;
    Length width;
    Length height;
    float scrollbar_width = 10;
    float scroller_width = 10;
    float scrollbar_margin = 0;            // across the bar, on both sides of it
    std::optional<float> scrollbar_gap;    // set: the bar lies beside the content, this far from it; else over it
    bool anchor_end = false;
    std::function<Message(const Viewport&)> on_scroll;
    ScrollableStyleFn style;  // empty: default_scrollable_style
};

// A switch with an optional label before it; a left press sends `on_toggle` with the new state. Without it,
// disabled.
struct TogglerNode {
    std::string label;
    bool on = false;
    std::function<Message(bool)> on_toggle;
    float size = 20;  // the track's height; it is twice as wide
    float spacing = 10;
    std::optional<float> text_size;
    Length width;
    TogglerStyleFn style;  // empty: default_toggler_style
};

// A field showing the chosen option; a press opens a menu of all the options over everything else, and a
// press on one sends `on_select` with its position. Without `on_select`, the field does not open.
struct PickListNode {
    std::vector<std::string> options;
    std::optional<std::size_t> selected;
    std::string placeholder;
    std::function<Message(std::size_t)> on_select;
    std::optional<float> text_size;
    Padding padding{5, 10};
    Length width;
    PickListStyleFn style;  // empty: default_pick_list_style
    MenuStyleFn menu_style;  // empty: default_menu_style
};

enum class TooltipPosition : std::uint8_t { Top, Bottom, Left, Right, FollowCursor };

// Shows `tip` over everything else, beside the content, while the pointer is over the content. It takes no
// events of its own.
struct TooltipNode {
    Element content;
    Element tip;
    TooltipPosition position = TooltipPosition::Top;
    float gap = 0;
    float padding = 0;
    ContainerStyleFn style;  // of the box around the tip
};

// Content built only when what it shows changed, for the rows of a long list: the view is called again only
// when the key changes, and the layout of what it built is kept with it for the same limits, from frame to frame
// while the element is asked for. The key must hold everything the view's result depends on (LazyKey writes
// one); the view's type keeps apart views whose keys are equal. The element asks for `width` × `height`, which
// must fill where the built content fills.
struct LazyNode {
    std::string key;
    std::type_index view_type;
    std::function<Element()> view;
    Length width;
    Length height;
};

struct Node {
    using Kind = std::variant<SpaceNode, ContainerNode, FlexNode, StackNode, ResponsiveNode, TextNode, ImageNode,
                              SvgNode, ButtonNode, WidgetNode, MouseAreaNode, TextInputNode, CheckboxNode,
                              ScrollableNode, TogglerNode, PickListNode, TooltipNode, TextViewNode, LazyNode>;

    template <class K>
    explicit Node(K k) : kind(std::move(k)), sizing(sizing_of(kind)) {}

    Kind kind;
    Sizing sizing;   // what the element asks for, after Fill promotion from its children
    std::string id;  // the widget id of stateful elements; empty: identified by position

    static Sizing sizing_of(const Kind& kind);
};

template <class Kind>
const Kind* Element::as() const {
    return node_ ? std::get_if<Kind>(&node_->kind) : nullptr;
}

inline Sizing Element::sizing() const { return node_ ? node_->sizing : Sizing{}; }

// Base of the builders: setters hand the builder on (as an rvalue) for chaining and for the conversion into
// an Element at the end of the chain.
template <class Self, class Data>
class Builder {
public:
    operator Element() const& { return make(Data(data_), id_); }  // NOLINT
    operator Element() && { return make(std::move(data_), std::move(id_)); }  // NOLINT
    const Data& data() const { return data_; }
    // The widget id that focus and scroll operations find the element by.
    Self&& id(std::string id) { id_ = std::move(id); return self(); }

protected:
    explicit Builder(Data data) : data_(std::move(data)) {}
    Self&& self() { return static_cast<Self&&>(*this); }
    Data data_;
    std::string id_;

private:
    static Element make(Data data, std::string id) {
        auto node = std::make_shared<Node>(std::move(data));
        node->id = std::move(id);
        return Element(std::move(node));
    }
};

class Space : public Builder<Space, SpaceNode> {
public:
    explicit Space(SpaceNode d) : Builder(std::move(d)) {}
    Space&& width(Length l) { data_.width = l; return self(); }
    Space&& height(Length l) { data_.height = l; return self(); }
};

class Container : public Builder<Container, ContainerNode> {
public:
    explicit Container(ContainerNode d) : Builder(std::move(d)) {}
    Container&& width(Length l) { data_.width = l; return self(); }
    Container&& height(Length l) { data_.height = l; return self(); }
    Container&& max_width(float w) { data_.max_width = w; return self(); }
    Container&& max_height(float h) { data_.max_height = h; return self(); }
    Container&& padding(Padding p) { data_.padding = p; return self(); }
    Container&& align_x(Align a) { data_.align_x = a; return self(); }
    Container&& align_y(Align a) { data_.align_y = a; return self(); }
    // Fill along the axis and centre the content on it.
    Container&& center_x() { data_.width = Fill; data_.align_x = Align::Center; return self(); }
    Container&& center_y() { data_.height = Fill; data_.align_y = Align::Center; return self(); }
    Container&& center() { center_x(); return center_y(); }
    Container&& style(ContainerStyleFn fn) { data_.style = std::move(fn); return self(); }
    Container&& style(const ContainerStyle& s) {
        data_.style = [s](const Theme&) { return s; };
        return self();
    }
    Container&& clip(bool on = true) { data_.clip = on; return self(); }
};

class Flex : public Builder<Flex, FlexNode> {
public:
    explicit Flex(FlexNode d) : Builder(std::move(d)) {}
    Flex&& spacing(float s) { data_.spacing = s; return self(); }
    Flex&& padding(Padding p) { data_.padding = p; return self(); }
    Flex&& width(Length l) { data_.width = l; return self(); }
    Flex&& height(Length l) { data_.height = l; return self(); }
    Flex&& clip(bool on = true) { data_.clip = on; return self(); }
    // Alignment of the children across the axis: align_y in a row, align_x in a column.
    Flex&& align_y(Align a) { data_.align_y = a; return self(); }
    Flex&& align_x(Align a) { data_.align_x = a; return self(); }
    Flex&& push(Element child) { data_.children.push_back(std::move(child)); return self(); }
};

class Stack : public Builder<Stack, StackNode> {
public:
    explicit Stack(StackNode d) : Builder(std::move(d)) {}
    Stack&& width(Length l) { data_.width = l; return self(); }
    Stack&& height(Length l) { data_.height = l; return self(); }
    Stack&& push(Element layer) { data_.layers.push_back(std::move(layer)); return self(); }
};

class Text : public Builder<Text, TextNode> {
public:
    explicit Text(TextNode d) : Builder(std::move(d)) {}
    Text&& size(float s) { data_.size = s; return self(); }
    Text&& color(Color c) { data_.color = c; return self(); }
    Text&& font(Font f) { data_.font = f; return self(); }
    Text&& weight(Weight w) { data_.font.weight = w; return self(); }
    Text&& line_height(LineHeight lh) { data_.line_height = lh; return self(); }
    Text&& line_height(float relative) { data_.line_height = LineHeight::relative(relative); return self(); }
    Text&& align_x(Align a) { data_.align_x = a; return self(); }
    Text&& align_y(Align a) { data_.align_y = a; return self(); }
    Text&& center() { data_.align_x = Align::Center; data_.align_y = Align::Center; return self(); }
    Text&& wrapping(Wrapping w) { data_.wrapping = w; return self(); }
    Text&& width(Length l) { data_.width = l; return self(); }
    Text&& height(Length l) { data_.height = l; return self(); }
};

class Image : public Builder<Image, ImageNode> {
public:
    explicit Image(ImageNode d) : Builder(std::move(d)) {}
    Image&& width(Length l) { data_.width = l; return self(); }
    Image&& height(Length l) { data_.height = l; return self(); }
    Image&& fit(ContentFit f) { data_.fit = f; return self(); }
    Image&& crop(Rect source) { data_.crop = source; return self(); }
    Image&& radius(Radius r) { data_.radius = r; return self(); }
    Image&& opacity(float o) { data_.opacity = o; return self(); }
};

class Svg : public Builder<Svg, SvgNode> {
public:
    explicit Svg(SvgNode d) : Builder(std::move(d)) {}
    Svg&& width(Length l) { data_.width = l; return self(); }
    Svg&& height(Length l) { data_.height = l; return self(); }
    Svg&& fit(ContentFit f) { data_.fit = f; return self(); }
    Svg&& tint(Color c) { data_.tint = c; return self(); }
};

class Button : public Builder<Button, ButtonNode> {
public:
    explicit Button(ButtonNode d) : Builder(std::move(d)) {}
    Button&& width(Length l) { data_.width = l; return self(); }
    Button&& height(Length l) { data_.height = l; return self(); }
    Button&& padding(Padding p) { data_.padding = p; return self(); }
    Button&& style(ButtonStyleFn fn) { data_.style = std::move(fn); return self(); }
    Button&& on_press(Message m) { data_.on_press = std::move(m); return self(); }
    // Disabled when the message is absent.
    Button&& on_press_maybe(std::optional<Message> m) { data_.on_press = std::move(m); return self(); }
    Button&& clip(bool on = true) { data_.clip = on; return self(); }
};

class MouseArea : public Builder<MouseArea, MouseAreaNode> {
public:
    explicit MouseArea(MouseAreaNode d) : Builder(std::move(d)) {}
    MouseArea&& on_press(Message m) { data_.on_press = std::move(m); return self(); }
};

class TextInput : public Builder<TextInput, TextInputNode> {
public:
    explicit TextInput(TextInputNode d) : Builder(std::move(d)) {}
    TextInput&& on_input(std::function<Message(std::string)> f) { data_.on_input = std::move(f); return self(); }
    TextInput&& on_submit(Message m) { data_.on_submit = std::move(m); return self(); }
    TextInput&& secure(bool on = true) { data_.secure = on; return self(); }
    TextInput&& size(float s) { data_.size = s; return self(); }
    TextInput&& font(Font f) { data_.font = f; return self(); }
    TextInput&& line_height(LineHeight lh) { data_.line_height = lh; return self(); }
    TextInput&& padding(Padding p) { data_.padding = p; return self(); }
    TextInput&& width(Length l) { data_.width = l; return self(); }
    TextInput&& style(TextInputStyleFn fn) { data_.style = std::move(fn); return self(); }
};

class Checkbox : public Builder<Checkbox, CheckboxNode> {
public:
    explicit Checkbox(CheckboxNode d) : Builder(std::move(d)) {}
    Checkbox&& on_toggle(std::function<Message(bool)> f) { data_.on_toggle = std::move(f); return self(); }
    Checkbox&& size(float s) { data_.box_size = s; return self(); }
    Checkbox&& spacing(float s) { data_.spacing = s; return self(); }
    Checkbox&& text_size(float s) { data_.text_size = s; return self(); }
    Checkbox&& font(Font f) { data_.font = f; return self(); }
    Checkbox&& width(Length l) { data_.width = l; return self(); }
    Checkbox&& style(CheckboxStyleFn fn) { data_.style = std::move(fn); return self(); }
};

class Scrollable : public Builder<Scrollable, ScrollableNode> {
public:
    explicit Scrollable(ScrollableNode d) : Builder(std::move(d)) {}
    Scrollable&& horizontal() { data_.axis = Axis::Horizontal; return self(); }
    Scrollable&& width(Length l) { data_.width = l; return self(); }
    Scrollable&& height(Length l) { data_.height = l; return self(); }
    Scrollable&& scrollbar(float rail_width, float scroller_width) {
        data_.scrollbar_width = rail_width;
        data_.scroller_width = scroller_width;
        return self();
    }
    Scrollable&& scrollbar_margin(float margin) { data_.scrollbar_margin = margin; return self(); }
    // The bar beside the content, `gap` px from it, instead of over the content's edge.
    Scrollable&& scrollbar_beside(float gap) { data_.scrollbar_gap = gap; return self(); }
    Scrollable&& anchor_end(bool on = true) { data_.anchor_end = on; return self(); }
    Scrollable&& on_scroll(std::function<Message(const Viewport&)> f) { data_.on_scroll = std::move(f); return self(); }
    Scrollable&& style(ScrollableStyleFn fn) { data_.style = std::move(fn); return self(); }
};

class Toggler : public Builder<Toggler, TogglerNode> {
public:
    explicit Toggler(TogglerNode d) : Builder(std::move(d)) {}
    Toggler&& label(std::string_view l) { data_.label = std::string(l); return self(); }
    Toggler&& on_toggle(std::function<Message(bool)> f) { data_.on_toggle = std::move(f); return self(); }
    Toggler&& size(float s) { data_.size = s; return self(); }
    Toggler&& spacing(float s) { data_.spacing = s; return self(); }
    Toggler&& text_size(float s) { data_.text_size = s; return self(); }
    Toggler&& width(Length l) { data_.width = l; return self(); }
    Toggler&& style(TogglerStyleFn fn) { data_.style = std::move(fn); return self(); }
};

class PickList : public Builder<PickList, PickListNode> {
public:
    explicit PickList(PickListNode d) : Builder(std::move(d)) {}
    PickList&& placeholder(std::string_view p) { data_.placeholder = std::string(p); return self(); }
    PickList&& on_select(std::function<Message(std::size_t)> f) { data_.on_select = std::move(f); return self(); }
    PickList&& text_size(float s) { data_.text_size = s; return self(); }
    PickList&& padding(Padding p) { data_.padding = p; return self(); }
    PickList&& width(Length l) { data_.width = l; return self(); }
    PickList&& style(PickListStyleFn fn) { data_.style = std::move(fn); return self(); }
    PickList&& menu_style(MenuStyleFn fn) { data_.menu_style = std::move(fn); return self(); }
};

class Tooltip : public Builder<Tooltip, TooltipNode> {
public:
    explicit Tooltip(TooltipNode d) : Builder(std::move(d)) {}
    Tooltip&& gap(float g) { data_.gap = g; return self(); }
    Tooltip&& padding(float p) { data_.padding = p; return self(); }
    Tooltip&& style(ContainerStyleFn fn) { data_.style = std::move(fn); return self(); }
    Tooltip&& style(const ContainerStyle& s) {
        data_.style = [s](const Theme&) { return s; };
        return self();
    }
};

// The read-only text view (ui/widgets/text_view.hpp).
class TextView : public Builder<TextView, TextViewNode> {
public:
    explicit TextView(TextViewNode d) : Builder(std::move(d)) {}
    TextView&& on_action(std::function<Message(TextAction)> f) { data_.on_action = std::move(f); return self(); }
    TextView&& key_binding(std::function<TextBinding(const KeyEvent&, const TextBinding&)> f) {
        data_.key_binding = std::move(f);
        return self();
    }
    TextView&& highlight(std::function<std::unique_ptr<TextHighlighter>()> make, std::shared_ptr<const void> settings) {
        data_.make_highlighter = std::move(make);
        data_.highlight_settings = std::move(settings);
        return self();
    }
    TextView&& placeholder(std::string_view p) { data_.placeholder = std::string(p); return self(); }
    TextView&& font(Font f) { data_.font = f; return self(); }
    TextView&& size(float s) { data_.size = s; return self(); }
    TextView&& line_height(LineHeight lh) { data_.line_height = lh; return self(); }
    TextView&& padding(Padding p) { data_.padding = p; return self(); }
    TextView&& width(Length l) { data_.width = l; return self(); }
    TextView&& style(TextViewStyleFn fn) { data_.style = std::move(fn); return self(); }
};

class Lazy : public Builder<Lazy, LazyNode> {
public:
    explicit Lazy(LazyNode d) : Builder(std::move(d)) {}
    Lazy&& width(Length l) { data_.width = l; return self(); }
    Lazy&& height(Length l) { data_.height = l; return self(); }
};

// A lazy element's key, written part by part. Each part goes in with its length, so two different lists of
// parts never make the same key.
class LazyKey {
public:
    LazyKey& add(std::string_view part);
    LazyKey& add(std::int64_t number);  // flags too: no overload for bool, which a string literal would pick
    std::string take() { return std::move(key_); }

private:
    std::string key_;
};

inline Space space(Length width = Shrink, Length height = Shrink) { return Space({width, height}); }
inline Space horizontal_space() { return space(Fill, Shrink); }
inline Space vertical_space(Length height = Fill) { return space(Shrink, height); }
inline Container container(Element content) { return Container({.content = std::move(content)}); }
inline Flex row(std::vector<Element> children = {}) {
    return Flex({.axis = Axis::Horizontal, .children = std::move(children)});
}
inline Flex column(std::vector<Element> children = {}) {
    return Flex({.axis = Axis::Vertical, .children = std::move(children)});
}
inline Stack stack(std::vector<Element> layers = {}) { return Stack({.layers = std::move(layers)}); }
inline Element responsive(std::function<Element(Size)> view, Length height = Fill) {
    return Element(std::make_shared<const Node>(ResponsiveNode{std::move(view), height}));
}
inline Text text(std::string_view content) { return Text({.content = std::string(content)}); }
inline Text rich_text(std::vector<Span> spans) { return Text({.spans = std::move(spans)}); }
inline Span span(std::string_view text) { return Span{.text = std::string(text)}; }
inline Image image(ImageHandle handle) { return Image({.handle = std::move(handle)}); }
inline Svg svg(SvgHandle handle) { return Svg({.handle = std::move(handle)}); }
inline Button button(Element content) { return Button({.content = std::move(content)}); }
inline MouseArea mouse_area(Element content) { return MouseArea({.content = std::move(content)}); }
inline TextInput text_input(std::string_view placeholder, std::string_view value) {
    return TextInput({.placeholder = std::string(placeholder), .value = std::string(value)});
}
inline Checkbox checkbox(std::string_view label, bool checked) {
    return Checkbox({.label = std::string(label), .checked = checked});
}
inline PickList pick_list(std::vector<std::string> options, std::optional<std::size_t> selected) {
    return PickList({.options = std::move(options), .selected = selected});
}
inline Tooltip tooltip(Element content, Element tip, TooltipPosition position) {
    return Tooltip({.content = std::move(content), .tip = std::move(tip), .position = position});
}
inline TextView text_view(TextContent content) { return TextView({.content = std::move(content)}); }
inline Scrollable scrollable(Element content) { return Scrollable({.content = std::move(content)}); }
inline Toggler toggler(bool on) { return Toggler({.on = on}); }
template <class View>
Lazy lazy(std::string key, View view) {
    return Lazy({.key = std::move(key), .view_type = typeid(View), .view = std::move(view)});
}
inline Element widget(std::shared_ptr<const Widget> w) {
    return Element(std::make_shared<const Node>(WidgetNode{std::move(w)}));
}

}  // namespace qm::ui
