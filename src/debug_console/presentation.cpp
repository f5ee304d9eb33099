#include "debug_console/presentation.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/text.hpp"

namespace qm::debug_console {

namespace {

constexpr std::string_view kSection = "\xC2\xA7";  // "§"
constexpr std::size_t kHexPairs = 6;

constexpr std::array<ui::Color, 16> kPalette = {
    ui::Color::from_rgb8(0x00, 0x00, 0x00), ui::Color::from_rgb8(0x00, 0x00, 0xAA),
    ui::Color::from_rgb8(0x00, 0xAA, 0x00), ui::Color::from_rgb8(0x00, 0xAA, 0xAA),
    ui::Color::from_rgb8(0xAA, 0x00, 0x00), ui::Color::from_rgb8(0xAA, 0x00, 0xAA),
    ui::Color::from_rgb8(0xFF, 0xAA, 0x00), ui::Color::from_rgb8(0xAA, 0xAA, 0xAA),
    ui::Color::from_rgb8(0x55, 0x55, 0x55), ui::Color::from_rgb8(0x55, 0x55, 0xFF),
    ui::Color::from_rgb8(0x55, 0xFF, 0x55), ui::Color::from_rgb8(0x55, 0xFF, 0xFF),
    ui::Color::from_rgb8(0xFF, 0x55, 0x55), ui::Color::from_rgb8(0xFF, 0x55, 0xFF),
    ui::Color::from_rgb8(0xFF, 0xFF, 0x55), ui::Color::from_rgb8(0xFF, 0xFF, 0xFF),
};

unsigned char byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Code characters ignore ASCII case; any other byte stays as it is and matches no code.
unsigned char folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = folded(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The length of the marker at `i` ("&" one byte, "§" two), or 0 when there is none.
std::size_t marker_at(std::string_view line, std::size_t i) {
    if (line[i] == '&') return 1;
    return line[i] == kSection[0] && i + 1 < line.size() && line[i + 1] == kSection[1] ? kSection.size() : 0;
}

// The first marker at or after `i`, or the line's length. A marker always starts a character: neither "&"
// nor the lead byte of "§" can continue a UTF-8 sequence, valid or not.
std::size_t next_marker(std::string_view line, std::size_t i) {
    for (; i < line.size(); ++i)
        if (marker_at(line, i) != 0) return i;
    return line.size();
}

// Whether the pair (marker, hexadecimal digit) starts at `j`; the digit's value goes to `digit`.
bool hex_pair_at(std::string_view line, std::size_t j, std::string_view marker, int& digit) {
    if (j + marker.size() >= line.size() || line.compare(j, marker.size(), marker) != 0) return false;
    digit = hex_value(byte_at(line, j + marker.size()));
    return digit >= 0;
}

ui::Color colour_of(const std::array<int, kHexPairs>& digits) {
    auto channel = [&](std::size_t k) { return static_cast<std::uint8_t>(digits[k] * 16 + digits[k + 1]); };
    return ui::Color::from_rgb8(channel(0), channel(2), channel(4));
}

// Applies the code that follows the marker at `i` (the marker is `marker_len` bytes and something follows it)
// to `style`, and returns how many bytes the code takes from the marker on; 0 when it is no code, and the
// style is then unchanged.
std::size_t apply_code(std::string_view line, std::size_t i, std::size_t marker_len, MinecraftStyle& style) {
    const std::string_view marker = line.substr(i, marker_len);
    const std::size_t at = i + marker_len;
    const unsigned char code = folded(byte_at(line, at));
    std::array<int, kHexPairs> digits{};
    if (code == 'x') {
        std::size_t j = at + 1;
        for (auto& d : digits) {
            if (!hex_pair_at(line, j, marker, d)) return 0;
            j += marker_len + 1;
        }
        style = {colour_of(digits), false, false};
        return j - i;
    }
    if (code == '#') {
        if (line.size() - at < 1 + kHexPairs) return 0;
        for (std::size_t k = 0; k < kHexPairs; ++k)
            if ((digits[k] = hex_value(byte_at(line, at + 1 + k))) < 0) return 0;
        style = {colour_of(digits), false, false};
        return marker_len + 1 + kHexPairs;
    }
    if (int v = hex_value(code); v >= 0) {
        style = {kPalette[static_cast<std::size_t>(v)], false, false};
    } else if (code == 'l') {
        style.bold = true;
    } else if (code == 'o') {
        style.italic = true;
    } else if (code == 'r') {
        style = {};
    } else if (code != 'k' && code != 'm' && code != 'n') {
        return 0;  // "p", "q", a blank, a non-ASCII character: no code
    }
    return marker_len + 1;
}

// How many bytes from the marker at `i` stay visible when it starts no code: the marker alone, or, before an
// "x", the whole broken hexadecimal run (marker, "x" and up to six pairs), so that none of its digits is read
// as a palette code afterwards.
std::size_t visible_run(std::string_view line, std::size_t i, std::size_t marker_len) {
    const std::size_t at = i + marker_len;
    if (at >= line.size() || folded(byte_at(line, at)) != 'x') return marker_len;
    const std::string_view marker = line.substr(i, marker_len);
    std::size_t j = at + 1;
    int digit = 0;
    for (std::size_t k = 0; k < kHexPairs && hex_pair_at(line, j, marker, digit); ++k) j += marker_len + 1;
    return j - i;
}

// The ampersand guard: an "&" is plain text when the last word before it (words split at Unicode white space,
// empty ones dropped) holds "://", so that links keep their query strings. The guard follows the scan instead
// of looking back from every "&", which would make a line of many ampersands quadratic.
class LinkGuard {
public:
    explicit LinkGuard(std::string_view line) : line_(line) {}

    // Whether an "&" at `pos` is guarded. `pos` is a character boundary and never goes down between calls.
    bool guards(std::size_t pos) {
        while (seen_ < pos) take_char();
        return in_word_ ? word_has_link_ : last_word_has_link_;
    }

private:
    void take_char() {
        const unsigned char c = byte_at(line_, seen_);
        std::size_t len = 1;
        bool space = false;
        if (c < 0x80) {
            space = text::is_unicode_space(c);
        } else {
            auto d = text::decode_at(line_, seen_);
            len = d.len;
            space = text::is_unicode_space(d.cp);
        }
        if (space) {
            if (in_word_) last_word_has_link_ = word_has_link_;
            in_word_ = word_has_link_ = false;
            tail_ = 0;
        } else {
            in_word_ = true;
            for (std::size_t k = 0; k < len; ++k) {
                tail_ = (tail_ << 8 | byte_at(line_, seen_ + k)) & 0xFFFFFF;
                word_has_link_ |= tail_ == kLinkMark;
            }
        }
        seen_ += len;
    }

    static constexpr std::uint32_t kLinkMark = ':' << 16 | '/' << 8 | '/';

    std::string_view line_;
    std::size_t seen_ = 0;  // bytes of the line taken into the state below
    bool in_word_ = false;  // the text taken so far ends inside a word
    bool word_has_link_ = false;
    bool last_word_has_link_ = false;  // of the last word that ended before the current one
    std::uint32_t tail_ = 0;           // the current word's last three bytes
};

void present_line(std::string_view line, std::string& out, LineSpans& spans) {
    std::size_t i = next_marker(line, 0);
    if (i == line.size()) {
        out.append(line);
        return;
    }
    const std::size_t line_start = out.size();
    MinecraftStyle style;
    LinkGuard guard(line);
    auto take_text = [&](std::size_t from, std::size_t len) {
        out.append(line.substr(from, len));
        const std::size_t end = out.size() - line_start;
        if (!spans.empty() && spans.back().style == style) {
            spans.back().end = end;
        } else {
            spans.push_back({spans.empty() ? 0 : spans.back().end, end, style});
        }
    };
    if (i > 0) take_text(0, i);
    while (i < line.size()) {
        const std::size_t marker_len = marker_at(line, i);
        if (marker_len == 0) {
            const std::size_t next = next_marker(line, i + 1);
            take_text(i, next - i);
            i = next;
            continue;
        }
        const bool guarded = line[i] == '&' && guard.guards(i);
        if (!guarded && i + marker_len < line.size()) {
            if (std::size_t used = apply_code(line, i, marker_len, style)) {
                i += used;
                continue;
            }
        }
        const std::size_t run = visible_run(line, i, marker_len);
        take_text(i, run);
        i += run;
    }
}

Presentation present_text(std::string_view text) {
    auto table = std::make_shared<std::vector<LineSpans>>();
    table->reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    Presentation result;
    result.text.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!table->empty()) result.text.push_back('\n');
        present_line(line, result.text, table->emplace_back());
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    result.spans = std::move(table);
    return result;
}

}  // namespace

Presentation minecraft_presentation(std::string_view text) {
    // Stray bytes are replaced first: removing a code between two of them could otherwise join them into one
    // character that a span boundary cuts (D0 §c 9F would give a "П" half default, half red).
    if (!text::is_valid_utf8(text)) return present_text(text::sanitize_utf8(text));
    return present_text(text);
}

}  // namespace qm::debug_console
