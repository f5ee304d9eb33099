// Shaped text: a text element broken into lines for a width, measured, and drawn with QTextLayout. Shaping
// is the costly part of a frame, so paragraphs are cached by everything that changes their shape and kept
// while frames keep using them.
#pragma once

#include <QColor>
#include <QFont>
#include <QTextLayout>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/element.hpp"
#include "ui/types.hpp"

class QPainter;
class QPaintDevice;

namespace qm::ui {

QColor to_qcolor(Color c);

// Text is measured and shaped on this 72-dpi device, so a point is a pixel and sizes like 11.5 keep their
// fraction (QFont has no fractional pixel size). A font drawn straight onto another device is resized by its
// dpi: what draws text goes through a QTextLayout on a font of this device.
const QPaintDevice& measure_device();

// The font of a text of this size: the family with the emoji font behind it, no hinting (so fractional
// sizes and positions lay out the same at every scale); the monospace family is not shaped, so its
// ligatures never turn "=>" into an arrow.
QFont make_font(const Font& font, float size);

class Paragraph {
public:
    Paragraph(const TextNode& text, float max_width);

    Size size() const { return size_; }  // the widest line × all lines
    std::size_t line_count() const { return line_widths_.size(); }
    float line_height() const { return line_height_; }
    // The x of the caret before this UTF-16 position of the first line, from the line's start.
    float cursor_x(int position) const;
    // Draws the lines inside the bounds with the alignment given; spans without a colour use `color`.
    void draw(QPainter& painter, Rect bounds, Align align_x, Align align_y, const QColor& color) const;

private:
    QTextLayout layout_;
    std::vector<float> line_widths_;
    float line_height_ = 0;
    Size size_;
};

// Whether a line (no line feed) surely takes one row at that width: the font is not shaped (make_font) and the
// sum of its characters' advances, each measured once per font and size, is clearly below the width. False
// when it cannot tell (another font, characters past U+04FF, control characters): then it must be shaped.
bool fits_one_row(std::string_view line, const Font& font, float size, float max_width);

class TextCache {
public:
    std::shared_ptr<const Paragraph> get(const TextNode& text, float max_width);
    // The height of one line of text (no line feed) in the look of `look` (its content is not read) wrapped
    // at `max_width`: what `get` of that text would measure. A long log asks for thousands of lines every
    // frame, so the height is kept by the line's identity, and a line whose glyphs surely fit the width in an
    // unshaped font gets its one row without being shaped at all.
    float line_height(const std::shared_ptr<const std::string>& line, const TextNode& look, float max_width);
    // Drops the paragraphs and line heights that were not asked for since the previous trim.
    void trim();
    std::size_t size() const { return entries_.size() + lines_.size(); }

private:
    struct Key {
        std::string content;
        std::vector<Span> spans;
        float size;
        Font font;
        LineHeight line_height;
        Wrapping wrapping;
        float max_width;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        std::shared_ptr<const Paragraph> paragraph;
        bool used = true;
    };
    std::unordered_map<Key, Entry, KeyHash> entries_;

    // What a line's height depends on besides its text.
    struct LineLook {
        float size = 0;
        Font font;
        LineHeight line_height;
        Wrapping wrapping = Wrapping::WordOrGlyph;
        float max_width = 0;
        friend bool operator==(const LineLook&, const LineLook&) = default;
    };
    struct LineEntry {
        std::shared_ptr<const std::string> line;  // keeps the key's address from being reused
        LineLook look;
        float height = 0;
        bool used = true;
    };
    std::unordered_map<const std::string*, LineEntry> lines_;
};

}  // namespace qm::ui
