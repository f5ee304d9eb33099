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

namespace qm::ui {

QColor to_qcolor(Color c);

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
    // Draws the lines inside the bounds with the alignment given; spans without a colour use `color`.
    void draw(QPainter& painter, Rect bounds, Align align_x, Align align_y, const QColor& color) const;

private:
    QTextLayout layout_;
    std::vector<float> line_widths_;
    float line_height_ = 0;
    Size size_;
};

class TextCache {
public:
    std::shared_ptr<const Paragraph> get(const TextNode& text, float max_width);
    // Drops the paragraphs that were not asked for since the previous trim.
    void trim();
    std::size_t size() const { return entries_.size(); }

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
};

}  // namespace qm::ui
