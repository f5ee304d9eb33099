// Feeds game output to the console's presentation and log highlighter, twice per input: the bytes as they
// come (any bytes, valid UTF-8 or not), and the same bytes read as picks from an alphabet of formatting-code
// pieces ("§", "&", "x", "#", hexadecimal digits, links, tags, white space, multi-byte letters), so that valid
// UTF-8 dense with near-codes is the common case. Whatever the input, the results must keep their shape:
// one table entry per "\n"-piece; a UTF-8 text; every span list ordered, contiguous, covering its line,
// without two equal neighbours and ending on character boundaries, with colours of exactly n/255; each line
// presented alone as it was within the text; and the non-empty pieces of every highlighted line covering it
// in order.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "debug_console/highlighter.hpp"
#include "debug_console/presentation.hpp"

namespace {

using namespace qm;
using debug_console::LineSpans;

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "console fuzz: %s\n", what);
    std::abort();
}

constexpr std::string_view kAlphabet[] = {
    "§", "§", "§", "&", "&", "&", "x", "X", "#", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c",
    "d", "e", "f", "A", "B", "C", "D", "E", "F", "g", "k", "l", "m", "n", "o", "p", "r", "R", "L", " ", " ", "\t",
    "\u3000", "\u00A0", "\u0085", "\n", "\n", "\r", "://", "http://q?a=1", "[", "]", "/", "INFO", "WARN", "ERROR",
    "DEBUG", "QuillMarsh", "ОШИБКА", "at ", "Caused by:", "... ", " more", "Exception", "Error", "П", "ё", "😀", ":",
};

std::string biased_text(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) out += kAlphabet[b % std::size(kAlphabet)];
    return out;
}

// The character boundaries of a (valid UTF-8) line.
std::vector<bool> boundaries(std::string_view line) {
    std::vector<bool> at(line.size() + 1, false);
    for (std::size_t i = 0; i < line.size(); i += text::decode_at(line, i).len) at[i] = true;
    at[line.size()] = true;
    return at;
}

bool is_n_over_255(float v) {
    float n = std::round(v * 255);
    return n >= 0 && n <= 255 && static_cast<float>(n) / 255.0f == v;
}

void check_spans(std::string_view input_line, std::string_view line, const LineSpans& spans) {
    const bool has_marker =
        input_line.find('&') != std::string_view::npos || input_line.find("§") != std::string_view::npos;
    if (!has_marker) {
        require(spans.empty(), "a line without a marker has spans");
        require(line == text::sanitize_utf8(input_line), "a line without a marker changed");
    }
    if (spans.empty()) return;
    const auto at = boundaries(line);
    std::size_t end = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const auto& s = spans[k];
        require(s.start == end, "spans are not contiguous from 0");
        require(s.start < s.end, "an empty span");
        require(s.end <= line.size() && at[s.end], "a span ends inside a character or past the line");
        require(k == 0 || !(spans[k - 1].style == s.style), "two neighbours share a style");
        if (s.style.color) {
            const auto& c = *s.style.color;
            require(is_n_over_255(c.r) && is_n_over_255(c.g) && is_n_over_255(c.b) && c.a == 1.0f,
                    "a colour is not n/255");
        }
        end = s.end;
    }
    require(end == line.size(), "the spans do not cover the line");
}

void check_pieces(debug_console::LogHighlighter& h, const std::vector<std::string_view>& lines) {
    for (std::size_t i = h.current_line(); i < lines.size(); ++i) {
        const auto pieces = h.highlight_line(lines[i]);
        require(h.current_line() == i + 1, "the current line did not move on by one");
        std::size_t end = 0;
        for (const auto& p : pieces) {
            require(p.start <= p.end && p.end <= lines[i].size(), "a piece outside its line");
            if (p.start == p.end) continue;
            require(p.start == end, "the pieces skip or overlap bytes");
            end = p.end;
        }
        require(end == lines[i].size(), "the pieces do not cover the line");
    }
}

void check(std::string_view input) {
    const auto p = debug_console::minecraft_presentation(input);
    const auto inputs = text::split(input, '\n');
    const auto lines = text::split(p.text, '\n');
    require(p.spans != nullptr, "no table");
    require(text::is_valid_utf8(p.text), "the text is not UTF-8");
    require(p.spans->size() == inputs.size(), "not one entry per line");
    require(lines.size() == inputs.size(), "the stripped text has another number of lines");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        check_spans(inputs[i], lines[i], (*p.spans)[i]);
        const auto alone = debug_console::minecraft_presentation(inputs[i]);
        require(alone.text == lines[i] && (*alone.spans)[0] == (*p.spans)[i],
                "a line presented alone differs from the same line in the text");
    }

    debug_console::LogHighlighter h(p.spans);
    check_pieces(h, lines);
    // The text less its first line, as after a trim of the view's top: the tones are kept only up to the
    // first line whose spans differ, and highlighting again from there keeps the pieces' shape.
    const std::size_t cut = input.find('\n');
    if (cut == std::string_view::npos) return;
    const auto trimmed = debug_console::minecraft_presentation(input.substr(cut + 1));
    const auto trimmed_lines = text::split(trimmed.text, '\n');
    const auto before = h.tones();
    h.update(trimmed.spans);
    require(h.current_line() <= std::min(before.size(), trimmed.spans->size()) &&
                std::equal(h.tones().begin(), h.tones().end(), before.begin()),
            "an update kept tones past the new table or changed them");
    check_pieces(h, trimmed_lines);
    h.change_line(0);
    require(h.current_line() == 0, "change_line(0) kept tones");
    check_pieces(h, trimmed_lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    check(biased_text(bytes));
    return 0;
}
