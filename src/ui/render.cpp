/*
 * Paints a laid-out element tree through a context that carries the inherited text colour, cursor,
 * clip and widget state down the tree. Each node's behaviour does its own drawing and comes back
 * through the child-drawing methods, which skip children that cannot show and restore what they
 * changed for the next sibling. Boxes, text and pictures go to a paint cache first and are painted
 * directly when it declines. The renderer owns the text, paint and lazy caches across frames, and
 * trims them together when a frame is ended.
 */
#include "ui/render.hpp"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {
namespace {

QRectF qrect(Rect r) { return {r.x, r.y, r.width, r.height}; }

// How far a node may paint outside its bounds: a shadow reaches 1.5 × its blur plus its offset beyond the box
// (paint.cpp), and the launcher's largest (blur 24, offset 8) reaches 44. A node farther than this from the
// clip paints nothing that shows, and neither do its children, which lie inside it.
constexpr float INK_REACH = 64;

// Rectangles that do not meet give a size of zero, never a negative one: spans 0–10 and 20–30 give
// x 20 and width max(0, 10 − 20) = 0.
Rect intersection(Rect a, Rect b) {
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    return {x, y, std::max(0.0f, std::min(a.right(), b.right()) - x), std::max(0.0f, std::min(a.bottom(), b.bottom()) - y)};
}

// No value means the painter is unclipped, which is different from an empty clip: without a clip
// everything may show.
std::optional<Rect> painter_clip(const QPainter& painter) {
    if (!painter.hasClipping()) return std::nullopt;
    const QRectF r = painter.clipBoundingRect();
    return Rect{float(r.x()), float(r.y()), float(r.width()), float(r.height())};
}

}  // namespace

// The root's state waits in pending_ until the first draw() takes it. The clip is read from the
// painter once here; draw_children() keeps it up to date afterwards.
DrawContext::DrawContext(QPainter& painter, const Theme& theme, PaintCache& cache, const DrawOptions& options)
    : painter_(painter), theme_(theme), cache_(cache), options_(options), text_color_(theme.text),
      cursor_(options.cursor), clip_(painter_clip(painter)), pending_(options.state) {}

// Decides from the bounds widened by INK_REACH on every side, so that a shadow is not lost with
// its box. With a cover spanning x 0–800, a node is hidden horizontally only if it lies within
// 64–736; the vertical test is alike, and both must hold.
bool DrawContext::may_show(Rect bounds) const {
    if (covered_ && bounds.x - INK_REACH >= covered_->x && bounds.right() + INK_REACH <= covered_->right() &&
        bounds.y - INK_REACH >= covered_->y && bounds.bottom() + INK_REACH <= covered_->bottom())
        return false;  // under a box drawn later: the page beneath an overlay's card
    if (!clip_) return true;
    return bounds.x - INK_REACH < clip_->right() && bounds.right() + INK_REACH > clip_->x &&
           bounds.y - INK_REACH < clip_->bottom() && bounds.bottom() + INK_REACH > clip_->y;
}

// Finds the largest rectangle that the layer surely paints over with an opaque colour, or nothing.
// The result must err on the small side, since may_show() drops whatever lies well inside a cover.
std::optional<Rect> DrawContext::opaque_cover(const LayoutNode& layer) const {
    // Only boxes this large are worth looking for: below them a layer is drawn as before.
    constexpr float MIN_SIDE = 200;
    constexpr int MAX_DEPTH = 12;
    std::optional<Rect> best;
    auto consider = [&](Rect r) {
        // Of two equally large boxes the first one found is kept.
        if (r.width >= MIN_SIDE && r.height >= MIN_SIDE && (!best || r.width * r.height > best->width * best->height)) best = r;
    };
    auto walk = [&](auto& self, const LayoutNode& n, int depth) -> void {
        // A node that is too small ends its branch, because its children lie inside it and cannot
        // be larger.
        if (depth > MAX_DEPTH || n.bounds.width < MIN_SIDE || n.bounds.height < MIN_SIDE) return;
        bool descend = false;
        if (!n.element) {
            descend = true;  // a size-aware builder's inner node
        } else if (const auto* c = std::get_if<ContainerNode>(&n.element->kind)) {
            if (c->style) {
                const ContainerStyle s = c->style(theme_);
                const auto* fill = std::get_if<Color>(&s.background);
                // A plain colour of full alpha is required; gradients and translucent fills do not
                // count as a cover.
                if (fill && fill->a >= 1) {
                    // The corners are rounded (and antialiased): the cover stops short of them.
                    const Radius r = s.border.radius.clamped(n.bounds.size());
                    // The largest corner sets the inset for all four sides. A 400 × 300 box with
                    // radius 12 is inset by 13 and gives a cover of 374 × 274.
                    const float inset = std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left}) + 1;
                    consider({n.bounds.x + inset, n.bounds.y + inset, n.bounds.width - 2 * inset, n.bounds.height - 2 * inset});
                }
            }
            // Below a clipping node a child's bounds may reach past the part that is painted, so
            // they prove no cover.
            descend = !c->clip;
        } else if (const auto* f = std::get_if<FlexNode>(&n.element->kind)) {
            descend = !f->clip;
        } else {
            descend = std::holds_alternative<StackNode>(n.element->kind) ||
                      std::holds_alternative<MouseAreaNode>(n.element->kind) ||
                      std::holds_alternative<ResponsiveNode>(n.element->kind);
        }
        if (descend)
            for (const LayoutNode& child : n.children) self(self, child, depth + 1);
    };
    walk(walk, layer, 0);
    return best;
}

// The shadow goes first, since the box has to lie on top of it. The cache may draw shadow and box
// in one go, and then nothing is left to do; otherwise the shadow is drawn alone and the box
// follows below.
void DrawContext::fill_quad(Rect bounds, const Background& background, const Border& border, const Shadow& shadow) {
    if (bounds.width <= 0 || bounds.height <= 0) return;
    const Radius radius = border.radius.clamped(bounds.size());
    if (shadow.color.is_visible()) {
        if (cache_.draw_box(painter_, bounds, radius, background, border, shadow, covered_)) return;
        cache_.draw_shadow(painter_, bounds, radius, shadow, covered_);
    }

    const bool has_border = border.width > 0 && border.color.is_visible();
    const bool has_background = !std::holds_alternative<std::monostate>(background);
    if (!has_border && !has_background) return;
    // A square box without a border needs no path or cached image, so a plain fill is enough.
    if (!has_border && radius.is_zero()) {
        painter_.fillRect(qrect(bounds), background_brush(background, bounds));
        return;
    }
    if (!cache_.draw_quad(painter_, bounds, radius, background, border, covered_))
        paint_quad(painter_, bounds, radius, background, border);
}

void DrawContext::draw_paragraph(const std::shared_ptr<const Paragraph>& paragraph, Rect bounds, Align align_x,
                                 Align align_y, Color color) {
    const QColor q = to_qcolor(color);
    if (!cache_.draw_text(painter_, paragraph, bounds, align_x, align_y, q, covered_))
        paragraph->draw(painter_, bounds, align_x, align_y, q);
}

void DrawContext::draw_picture(const ImageHandle& picture, Rect src, Rect target, Rect visible, Radius radius) {
    if (!cache_.draw_image(painter_, picture, src, target, visible, radius, covered_))
        paint_image(painter_, picture.image(), src, target, visible, radius);
}

void DrawContext::draw_svg(const SvgHandle& svg, Rect target, const std::optional<Color>& tint) {
    cache_.draw_svg(painter_, svg, target, tint, covered_);
}

void DrawContext::draw(const LayoutNode& node) { draw(node, text_color_); }

// Takes the state left in pending_ and empties it, so that a nested draw() that does not come
// through draw_child() runs with no state instead of its parent's. Colour and state are put back
// at the end, as the caller goes on drawing with them.
void DrawContext::draw(const LayoutNode& node, Color text_color) {
    const Color saved = text_color_;
    text_color_ = text_color;
    state_ = std::exchange(pending_, nullptr);
    const StateNode* own_state = state_;
    if (node.element)
        std::visit([&](const auto& kind) { BehaviorOf<decltype(kind)>::draw(kind, *this, node); },
                   node.element->kind);
    else
        draw_children(node, text_color);
    state_ = own_state;
    text_color_ = saved;
}

void DrawContext::draw_children(const LayoutNode& node, Color text_color, bool clip) {
    draw_children(node, text_color, clip, cursor_);
}

void DrawContext::draw_children(const LayoutNode& node, Color text_color, bool clip, std::optional<Point> cursor) {
    const std::optional<Rect> outer = clip_;
    if (clip) {
        painter_.save();
        painter_.setClipRect(qrect(node.bounds), Qt::IntersectClip);
        // Mirrors the painter's clip for may_show(). Both are narrowed and restored together; if
        // they drifted apart, visible children would be skipped or hidden ones drawn.
        clip_ = outer ? intersection(*outer, node.bounds) : node.bounds;
    }
    for (std::size_t i = 0; i < node.children.size(); ++i) draw_child(node, i, text_color, cursor);
    if (clip) {
        painter_.restore();
        clip_ = outer;
    }
}

void DrawContext::draw_child(const LayoutNode& node, std::size_t index, Color text_color, std::optional<Point> cursor) {
    // Returns before any member is touched, so a skipped child leaves no pending state behind.
    if (!may_show(node.children[index].bounds)) return;  // scrolled away: most rows of a long list
    const StateNode* parent = state_;
    // The given cursor holds for this child's subtree; a widget can thus hide or shift the pointer
    // for its children without affecting siblings.
    const std::optional<Point> seen = std::exchange(cursor_, cursor);
    // The state tree is matched by index and may have fewer children than the layout; a child
    // without a counterpart is drawn with null state.
    pending_ = parent && index < parent->children.size() ? &parent->children[index] : nullptr;
    draw(node.children[index], text_color);
    state_ = parent;
    cursor_ = seen;
}

Renderer::Renderer() : text_(std::make_unique<TextCache>()), paint_(std::make_unique<PaintCache>()) {}
Renderer::~Renderer() = default;

LayoutNode Renderer::layout(const Element& root, Size window) { return ui::layout(root, window, *text_, &lazy_); }

void Renderer::draw(QPainter& painter, const LayoutNode& root, const DrawOptions& options) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    DrawContext ctx(painter, theme_, *paint_, options);
    ctx.draw(root);
}

// Gives the caller a context with the same hints, theme and cache as draw(), but leaves to the
// callback what is drawn and in which order.
void Renderer::paint_with(QPainter& painter, const DrawOptions& options, const std::function<void(DrawContext&)>& paint) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    DrawContext ctx(painter, theme_, *paint_, options);
    paint(ctx);
}

// Separate from draw(), so that one layout can be painted repeatedly without trimming: the program
// loop calls this after the first paint of a rebuilt view, not after plain redraws.
void Renderer::end_frame() {
    text_->trim();
    paint_->trim();
    lazy_.trim();
}

QImage Renderer::render(const Element& root, Size window, float scale, const DrawOptions& options) {
    // Rounds up so that no partial pixel is cut off: 101 at scale 1.5 is 151.5 and becomes 152.
    // The minimum of 1 below keeps the image valid for an empty window.
    const int w = int(std::ceil(window.width * scale)), h = int(std::ceil(window.height * scale));
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter takes window units and scales them itself, so the layout
    // needs no scaling.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised pixels, which would show wherever the tree paints nothing.
    image.fill(Qt::transparent);
    LayoutNode tree = layout(root, window);
    {
        // The inner scope ends the painter before the image is returned, as a QImage should not be
        // handed on while it is being painted.
        QPainter painter(&image);
        draw(painter, tree, options);
    }
    end_frame();
    return image;
}

std::size_t Renderer::cached_paint_items() const { return paint_->size(); }

}  // namespace qm::ui
