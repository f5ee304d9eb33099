// Plain value types of the GUI layer: geometry, colours, lengths, padding, alignment, backgrounds, borders,
// shadows, fonts and line heights. Lengths are logical pixels; fractions are kept everywhere, the painter's
// antialiasing takes care of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <string_view>
#include <variant>

namespace qm::ui {

inline constexpr float UNBOUNDED = std::numeric_limits<float>::infinity();

struct Point {
    float x = 0;
    float y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Vector {
    float x = 0;
    float y = 0;
    friend bool operator==(const Vector&, const Vector&) = default;
};

struct Size {
    float width = 0;
    float height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float right() const { return x + width; }
    float bottom() const { return y + height; }
    Size size() const { return {width, height}; }
    Point center() const { return {x + width / 2, y + height / 2}; }
    bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// sRGB with straight (not premultiplied) alpha, each channel 0..1.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    static constexpr Color rgb(float r, float g, float b) { return {r, g, b, 1}; }
    static constexpr Color rgba(float r, float g, float b, float a) { return {r, g, b, a}; }
    static constexpr Color from_rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b, float a = 1) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a};
    }
    static constexpr Color transparent() { return {0, 0, 0, 0}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }

    constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    constexpr bool is_visible() const { return a > 0; }
    friend bool operator==(const Color&, const Color&) = default;
};

// How an element sizes itself along one axis.
struct Length {
    enum class Kind : std::uint8_t { Shrink, Fill, FillPortion, Fixed };

    Kind kind = Kind::Shrink;
    float value = 0;  // pixels for Fixed, the portion for FillPortion

    constexpr Length() = default;
    constexpr Length(float pixels) : kind(Kind::Fixed), value(pixels) {}  // NOLINT: `.width(39)` reads best
    constexpr Length(Kind k, float v) : kind(k), value(v) {}

    static constexpr Length shrink() { return {Kind::Shrink, 0}; }
    static constexpr Length fill() { return {Kind::Fill, 1}; }
    static constexpr Length fill_portion(std::uint16_t portion) { return {Kind::FillPortion, float(portion)}; }
    static constexpr Length fixed(float pixels) { return {Kind::Fixed, pixels}; }

    constexpr bool is_fill() const { return kind == Kind::Fill || kind == Kind::FillPortion; }
    // The share of the free space this length asks for (0 for Shrink and Fixed).
    constexpr float fill_factor() const {
        return kind == Kind::Fill ? 1.0f : kind == Kind::FillPortion ? value : 0.0f;
    }
    // A Shrink length around a child that fills becomes Fill: the parent grows to let the child fill.
    constexpr Length enclose(Length child) const {
        return kind == Kind::Shrink && child.is_fill() ? fill() : *this;
    }
    friend bool operator==(const Length&, const Length&) = default;
};

inline constexpr Length Fill = Length::fill();
inline constexpr Length Shrink = Length::shrink();

// Width and height of an element as it asks for them.
struct Sizing {
    Length width;
    Length height;

    // The sizing of an element around a child of the given sizing (see Length::enclose).
    constexpr Sizing enclose(Sizing child) const { return {width.enclose(child.width), height.enclose(child.height)}; }
    friend bool operator==(const Sizing&, const Sizing&) = default;
};

// One value for all sides, {vertical, horizontal}, or the four sides clockwise from the top.
struct Padding {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;

    constexpr Padding() = default;
    constexpr Padding(float all) : top(all), right(all), bottom(all), left(all) {}  // NOLINT
    constexpr Padding(float vertical, float horizontal)
        : top(vertical), right(horizontal), bottom(vertical), left(horizontal) {}
    constexpr Padding(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}

    constexpr float horizontal() const { return left + right; }
    constexpr float vertical() const { return top + bottom; }
    friend bool operator==(const Padding&, const Padding&) = default;
};

enum class Align : std::uint8_t { Start, Center, End };

// Where something aligned so starts in the free space around it.
constexpr float align_offset(Align a, float free_space) {
    return a == Align::Center ? free_space / 2 : a == Align::End ? free_space : 0;
}

// Corner radii clockwise from the top-left corner.
struct Radius {
    float top_left = 0;
    float top_right = 0;
    float bottom_right = 0;
    float bottom_left = 0;

    constexpr Radius() = default;
    constexpr Radius(float all) : top_left(all), top_right(all), bottom_right(all), bottom_left(all) {}  // NOLINT
    constexpr Radius(float tl, float tr, float br, float bl)
        : top_left(tl), top_right(tr), bottom_right(br), bottom_left(bl) {}

    constexpr bool is_zero() const { return top_left <= 0 && top_right <= 0 && bottom_right <= 0 && bottom_left <= 0; }
    // No radius may exceed half the shorter side of the box it rounds.
    constexpr Radius clamped(Size box) const {
        float limit = std::max(0.0f, std::min(box.width, box.height) / 2);
        auto c = [limit](float r) { return std::clamp(r, 0.0f, limit); };
        return {c(top_left), c(top_right), c(bottom_right), c(bottom_left)};
    }
    friend bool operator==(const Radius&, const Radius&) = default;
};

// Drawn inside the bounds of its element.
struct Border {
    Color color = Color::transparent();
    float width = 0;
    Radius radius;
    friend bool operator==(const Border&, const Border&) = default;
};

// Drawn outside the shape only: a translucent shape is never darkened by its own shadow.
struct Shadow {
    Color color = Color::transparent();
    Vector offset;
    float blur = 0;
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct ColorStop {
    float offset = 0;  // 0..1 along the gradient line
    Color color;
    friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

// A linear gradient of up to eight stops ordered by offset. The angle follows the style tables: π runs
// vertically, offset 0 on the top edge and offset 1 on the bottom edge.
struct Gradient {
    static constexpr std::size_t MAX_STOPS = 8;

    float angle = std::numbers::pi_v<float>;
    std::array<ColorStop, MAX_STOPS> stops{};
    std::uint8_t count = 0;

    static constexpr Gradient vertical(std::initializer_list<ColorStop> list) {
        Gradient g;
        for (const auto& s : list) g.add_stop(s.offset, s.color);
        return g;
    }
    // Stops past the eighth are dropped; an out-of-order stop is placed where its offset belongs.
    constexpr Gradient& add_stop(float offset, Color color) {
        if (count == MAX_STOPS) return *this;
        std::size_t i = count++;
        while (i > 0 && stops[i - 1].offset > offset) {
            stops[i] = stops[i - 1];
            --i;
        }
        stops[i] = {std::clamp(offset, 0.0f, 1.0f), color};
        return *this;
    }
    friend constexpr bool operator==(const Gradient& a, const Gradient& b) {
        if (a.angle != b.angle || a.count != b.count) return false;
        for (std::size_t i = 0; i < a.count; ++i)
            if (!(a.stops[i] == b.stops[i])) return false;
        return true;
    }
};

// None, a solid colour, or a gradient.
using Background = std::variant<std::monostate, Color, Gradient>;

enum class Weight : std::uint16_t {
    Thin = 100,
    ExtraLight = 200,
    Light = 300,
    Normal = 400,
    Medium = 500,
    Semibold = 600,
    Bold = 700,
    ExtraBold = 800,
    Black = 900,
};

enum class FontStyle : std::uint8_t { Normal, Italic };

// The family name must have static storage (a literal, or one of the constants below): the text cache
// keeps it beyond the frame that named it.
struct Font {
    std::string_view family = "Inter";
    Weight weight = Weight::Normal;
    FontStyle style = FontStyle::Normal;
    friend bool operator==(const Font&, const Font&) = default;
};

inline constexpr std::string_view UI_FAMILY = "Inter";
inline constexpr std::string_view MONOSPACE_FAMILY = "JetBrains Mono";
inline constexpr std::string_view EMOJI_FAMILY = "Noto Color Emoji";
// Between a text's family and the emoji font: plain glyphs the interface fonts lack ("✕", "⚡", "ℹ"), drawn
// in the text's colour; the serif has the few that only it has ("⤓").
inline constexpr std::string_view SYMBOL_FAMILY = "DejaVu Sans";
inline constexpr std::string_view SYMBOL_SERIF_FAMILY = "DejaVu Serif";
inline constexpr Font DEFAULT_FONT{UI_FAMILY};
inline constexpr Font MONOSPACE_FONT{MONOSPACE_FAMILY};
inline constexpr float DEFAULT_TEXT_SIZE = 16;

// Relative to the text size (1.3 by default) or an absolute number of pixels.
struct LineHeight {
    bool absolute = false;
    float value = 1.3f;

    static constexpr LineHeight relative(float factor) { return {false, factor}; }
    static constexpr LineHeight pixels(float px) { return {true, px}; }
    constexpr float to_pixels(float text_size) const { return absolute ? value : value * text_size; }
    friend bool operator==(const LineHeight&, const LineHeight&) = default;
};

// How a picture fills the box it is given.
enum class ContentFit : std::uint8_t {
    Contain,  // scaled to fit inside, aspect kept
    Cover,    // scaled to cover the box, aspect kept, overflow cut
    Fill,     // stretched to the box
};

// Where text lines may break when they do not fit.
enum class Wrapping : std::uint8_t { None, Word, Glyph, WordOrGlyph };

}  // namespace qm::ui
