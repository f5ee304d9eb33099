// Drawing a laid-out tree with QPainter. The same code paints into a QImage (tests, offscreen renders), a
// raster window and an OpenGL window (surface.hpp). Per frame: layout, draw, end_frame; the caches (shaped
// text, shadow tiles, rasters of boxes, pictures, texts and SVGs) keep what the frame used and drop the rest.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ui/element.hpp"
#include "ui/layout.hpp"
#include "ui/state.hpp"
#include "ui/style.hpp"
#include "ui/types.hpp"

class QImage;
class QPainter;

namespace qm::ui {

class Paragraph;
class PaintCache;
class TextCache;

struct DrawOptions {
    std::optional<Point> cursor;  // window coordinates; a button under it draws hovered
    const StateNode* state = nullptr;  // the widget state tree of the laid-out tree (pressed buttons, carets)
    Clock::time_point now{};           // the time of the frame (the caret's blink)
};

// What drawing code (the kinds' own in ui/widgets/, and widgets of our own) paints with.
class DrawContext {
public:
    DrawContext(QPainter& painter, const Theme& theme, PaintCache& cache, const DrawOptions& options);

    QPainter& painter() { return painter_; }
    const Theme& theme() const { return theme_; }
    // The pointer as the node being drawn sees it: absent outside the window, and below a layer that takes
    // presses at that point.
    std::optional<Point> cursor() const { return cursor_; }
    Clock::time_point now() const { return options_.now; }
    // The state of the node being drawn (a widget of our own reads its own here while it draws); null when the
    // tree is drawn without kept state.
    const StateNode* state() const { return state_; }
    template <class T>
    const T* state_of() const { return state_ ? std::get_if<T>(&state_->data) : nullptr; }
    const std::any* widget_state() const { return state_of<std::any>(); }
    // The colour texts without one of their own take here.
    Color text_color() const { return text_color_; }

    // A box: its shadow (outside the shape only), background, and border drawn inside the bounds; the radii
    // are clamped to half the shorter side.
    void fill_quad(Rect bounds, const Background& background, const Border& border, const Shadow& shadow = {});
    // A shaped paragraph aligned in the bounds, copied from a raster kept across frames where the painter
    // allows it.
    void draw_paragraph(const std::shared_ptr<const Paragraph>& paragraph, Rect bounds, Align align_x, Align align_y,
                        Color color);
    // The `src` pixels of the picture mapped onto `target`, drawn where they fall inside `visible` (part of
    // target), with rounded corners on `visible`; from a kept raster where the painter allows it.
    void draw_picture(const ImageHandle& picture, Rect src, Rect target, Rect visible, Radius radius);
    // The SVG fitted into `target`, rasterised once per size and tint.
    void draw_svg(const SvgHandle& svg, Rect target, const std::optional<Color>& tint);

    // Draws a node of the laid-out tree and everything below it.
    void draw(const LayoutNode& node);
    // The same, with another colour for the texts below that have none of their own.
    void draw(const LayoutNode& node, Color text_color);
    // The children of the node being drawn, in order, with that colour for their texts; clipped to the node's
    // bounds when `clip`. They see the pointer as the node does, or as `cursor` says.
    void draw_children(const LayoutNode& node, Color text_color, bool clip = false);
    void draw_children(const LayoutNode& node, Color text_color, bool clip, std::optional<Point> cursor);
    // One child of the node being drawn, seeing the pointer as `cursor` says. A child that lies well outside
    // the clip (a clipping node's bounds, or the painter's own clip), or well inside what a later layer covers,
    // is skipped with everything below it.
    void draw_child(const LayoutNode& node, std::size_t index, Color text_color, std::optional<Point> cursor);

    // What a later layer of a stack paints opaquely over everything drawn before it (window coordinates):
    // while it is set, what lies entirely under it is not drawn. None: nothing is known to be covered.
    std::optional<Rect> covered() const { return covered_; }
    void set_covered(std::optional<Rect> covered) { covered_ = covered; }
    // The largest rectangle that a laid-out layer surely paints opaquely: the inside (less its corners) of a
    // large box of an opaque plain colour, found through containers, rows, columns, stacks and mouse areas
    // that do not clip. None when it finds none.
    std::optional<Rect> opaque_cover(const LayoutNode& layer) const;

private:
    bool may_show(Rect bounds) const;

    QPainter& painter_;
    const Theme& theme_;
    PaintCache& cache_;
    const DrawOptions& options_;
    Color text_color_;
    std::optional<Point> cursor_;
    std::optional<Rect> clip_;  // window coordinates; none while nothing clips
    std::optional<Rect> covered_;  // window coordinates
    const StateNode* state_ = nullptr;    // of the node being drawn
    const StateNode* pending_ = nullptr;  // of the child about to be drawn
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    const Theme& theme() const { return theme_; }
    void set_theme(const Theme& theme) { theme_ = theme; }

    LayoutNode layout(const Element& root, Size window);
    void draw(QPainter& painter, const LayoutNode& root, const DrawOptions& options = {});
    // Paints with a drawing context of this renderer (overlays drawn over a frame).
    void paint_with(QPainter& painter, const DrawOptions& options, const std::function<void(DrawContext&)>& paint);
    // Drops the cached paragraphs, rasters and lazy contents that no frame used since the previous call.
    void end_frame();

    // One whole frame into a new transparent image of window × scale pixels.
    QImage render(const Element& root, Size window, float scale = 1, const DrawOptions& options = {});

    TextCache& text_cache() { return *text_; }
    const LazyCache& lazy_cache() const { return lazy_; }
    std::size_t cached_paint_items() const;

private:
    Theme theme_;
    std::unique_ptr<TextCache> text_;
    std::unique_ptr<PaintCache> paint_;
    LazyCache lazy_;
};

}  // namespace qm::ui
