// Layout of an element tree: limits go down, sizes come up, and every element gets its rectangle.
// Rows and columns take two passes: fixed and shrinking children first, then the space left is shared by
// the filling children in proportion to their portions.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "ui/element.hpp"
#include "ui/types.hpp"

namespace qm::ui {

class Paragraph;
class TextCache;

// The smallest and largest size an element may take.
struct Limits {
    Size min;
    Size max;

    static Limits up_to(Size max) { return {{0, 0}, max}; }
    static Limits exactly(Size size) { return {size, size}; }

    // A fixed length pins the limits (within what they already allow); Fill and Shrink leave them.
    Limits width(Length l) const;
    Limits height(Length l) const;
    Limits max_width(float w) const;
    Limits max_height(float h) const;
    Limits shrink(Padding p) const;
    Limits loose() const { return {{0, 0}, max}; }
    // The size of an element of the given sizing whose content needs `intrinsic`.
    Size resolve(Sizing sizing, Size intrinsic) const;
    friend bool operator==(const Limits&, const Limits&) = default;
};

struct LayoutNode {
    Rect bounds;
    const Node* element = nullptr;  // what was laid out here (null for inner nodes of a widget of our own)
    std::vector<LayoutNode> children;
    std::shared_ptr<const Paragraph> paragraph;  // the shaped text of a text element
    Element built;  // what a size-aware builder produced; laid out in children[0]
    Element tree;   // on the root of a whole layout: the tree its nodes point into, kept alive with it

    void translate(Vector by);
};

// What lazy elements built and how it was laid out, by view type, key and limits: a long list's rows that did
// not change are neither built nor laid out again. An entry stays while frames ask for it (see sweep.hpp).
class LazyCache {
public:
    struct Entry {
        Element built;
        LayoutNode node;  // bounds from (0, 0)
        bool used = true;
    };
    const Entry* find(const LazyNode& lazy, const Limits& limits);
    void keep(const LazyNode& lazy, const Limits& limits, Element built, LayoutNode node);
    void trim();
    std::size_t size() const { return entries_.size(); }

private:
    struct Key {
        std::type_index view_type;
        std::string key;
        Limits limits;
    };
    // A lookup does not copy the key.
    struct Probe {
        std::type_index view_type;
        std::string_view key;
        Limits limits;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const Key& k) const { return (*this)(Probe{k.view_type, k.key, k.limits}); }
        std::size_t operator()(const Probe& p) const;
    };
    struct Equal {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return a.view_type == b.view_type && a.limits == b.limits && std::string_view(a.key) == std::string_view(b.key);
        }
    };
    std::unordered_map<Key, Entry, Hash, Equal> entries_;
};

class LayoutContext {
public:
    // Without a cache, lazy elements are built and laid out every time.
    explicit LayoutContext(TextCache& text, LazyCache* lazy = nullptr) : text_(text), lazy_(lazy) {}
    // Lays out one element; its node's bounds start at (0, 0) and its children are placed relative to it.
    LayoutNode layout(const Element& element, const Limits& limits);
    TextCache& text() { return text_; }
    LazyCache* lazy() { return lazy_; }

private:
    TextCache& text_;
    LazyCache* lazy_;
};

// Helpers of the kinds' layouts (ui/widgets/).
// A node of the element's own with these bounds from (0, 0) and no children yet.
inline LayoutNode leaf(const Node& node, Size size) {
    LayoutNode n;
    n.bounds = {0, 0, size.width, size.height};
    n.element = &node;
    return n;
}
// The content laid out inside the padding and aligned in what is left of the final size: a container, a button.
LayoutNode padded(const Node& node, const Element& content, const Limits& limits, Padding padding, Align align_x,
                  Align align_y, LayoutContext& context);
// The content laid out as it likes, and the node takes its size: the content's wrappers that add no room.
LayoutNode wrapped(const Node& node, const Element& content, const Limits& limits, LayoutContext& context);
// A picture of `content` pixels under the fit: a shrinking axis takes the fitted size, the others the limits'.
LayoutNode picture(const Node& node, const Limits& limits, Size content, ContentFit fit);

// The size a picture of `content` pixels takes inside `box` under the fit (Contain, Cover: aspect kept).
Size fit_size(ContentFit fit, Size content, Size box);

// Whether a left press at the point (window coordinates) lands on something that takes presses: an enabled
// button, a mouse area with a message, an enabled text input, checkbox or toggler, the scroll bar of a
// scrollable, or a widget of our own that says so.
// Such a press hides the pointer from the layers beneath.
bool takes_press(const LayoutNode& node, Point point);

// Lays out a whole tree in a window of the given size; the rectangles of the result are window coordinates.
LayoutNode layout(const Element& root, Size window, TextCache& text, LazyCache* lazy = nullptr);

}  // namespace qm::ui
