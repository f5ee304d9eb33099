/*
 * Puts a screen into the signed-in state and finds parts of its laid-out tree for the shell's
 * tests. signed_in writes the state and rebuilds; the finders read s.layout(), so they belong
 * after it and have to be called again after a later rebuild. The pointer finders return null when
 * nothing matches, while those that return a point or a rectangle also record a failure and give a
 * default value, so the test goes on without a crash.
 */
#include "shell_fixture.hpp"

#include <gtest/gtest.h>

namespace qm::screens {

namespace {

template <class Kind>
const Kind* kind_of(const ui::LayoutNode& n) {
    // Null both for a node without an element and for one of another kind, so callers need a
    // single check.
    return n.element ? std::get_if<Kind>(&n.element->kind) : nullptr;
}

const ui::LayoutNode* first(const ui::LayoutNode& root, const std::function<bool(const ui::LayoutNode&)>& predicate) {
    auto found = find_all(root, predicate);
    return found.empty() ? nullptr : found.front();
}

}  // namespace

void signed_in(Screen& s, app::Tab tab, std::string_view player) {
    // Replaces the whole profile, so a privilege set earlier is gone after this.
    s.state().profile = api::Profile{.id = "p-1", .name = std::string(player)};
    s.state().current_tab = tab;
    s.rebuild();
}

api::NewsArticleItem article(std::string slug, std::string title, std::optional<std::string> published_at) {
    return api::NewsArticleItem{.slug = std::move(slug), .title = std::move(title), .published_at = std::move(published_at)};
}

const ui::LayoutNode* node_with_text(const Screen& s, std::string_view content, std::optional<float> size) {
    return first(s.layout(), [&](const ui::LayoutNode& n) {
        const auto* t = kind_of<ui::TextNode>(n);
        // Without a size the first text with this content matches, whatever its size.
        return t && t->content == content && (!size || t->text_size() == *size);
    });
}

ui::Point centre_of_text(const Screen& s, std::string_view content) {
    const ui::LayoutNode* n = node_with_text(s, content);
    EXPECT_NE(n, nullptr) << content;
    return n ? n->bounds.center() : ui::Point{};
}

const ui::LayoutNode* svg_node(const Screen& s, const ui::SvgHandle& document) {
    return first(s.layout(), [&](const ui::LayoutNode& n) {
        const auto* svg = kind_of<ui::SvgNode>(n);
        return svg && svg->handle == document;
    });
}

NavItem nav_item(const Screen& s, std::string_view label) {
    const ui::LayoutNode* button = first(s.layout(), [&](const ui::LayoutNode& n) {
        if (!kind_of<ui::ButtonNode>(n)) return false;
        return !find_all(n, [&](const ui::LayoutNode& c) {
                    const auto* t = kind_of<ui::TextNode>(c);
                    return t && t->content == label;
                }).empty();
    });
    // Stays empty when no button holds the label. Otherwise the last picture and the last text
    // inside the button decide, and a label without a colour of its own leaves label_colour empty.
    NavItem item;
    if (!button) return item;
    for (const ui::LayoutNode* n : find_all(*button, [](const ui::LayoutNode& c) { return c.element != nullptr; })) {
        if (const auto* svg = kind_of<ui::SvgNode>(*n)) item.icon_tint = svg->tint;
        if (const auto* t = kind_of<ui::TextNode>(*n)) item.label_colour = t->color;
    }
    return item;
}

ui::Rect drag_area(const Screen& s) {
    const ui::LayoutNode* area = first(s.layout(), [](const ui::LayoutNode& n) {
        // Known by its shape: a mouse area whose direct content is a space 36 high.
        const auto* m = kind_of<ui::MouseAreaNode>(n);
        const auto* space = m ? m->content.as<ui::SpaceNode>() : nullptr;
        return space && space->height == ui::Length(36);
    });
    EXPECT_NE(area, nullptr);
    return area ? area->bounds : ui::Rect{};
}

ui::Point sign_out_centre(const Screen& s) {
    // Takes the first tooltip in the layout, so a tooltip placed before the sign-out button would
    // be found instead.
    const ui::LayoutNode* tip = first(s.layout(), [](const ui::LayoutNode& n) { return kind_of<ui::TooltipNode>(n) != nullptr; });
    EXPECT_NE(tip, nullptr);
    return tip ? tip->bounds.center() : ui::Point{};
}

}  // namespace qm::screens
