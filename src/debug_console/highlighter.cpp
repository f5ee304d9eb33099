#include "debug_console/highlighter.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "common/text.hpp"

namespace qm::debug_console {

namespace {

constexpr std::string_view kLauncherTag = "QuillMarsh";

const std::vector<LineSpans>& lines_of(const SpanTable& table) {
    static const std::vector<LineSpans> none;
    return table ? *table : none;
}

// The level a tag's last piece names, compared exactly (case too: "[info]" is no level).
std::optional<LogTone> level_of(std::string_view piece) {
    if (piece == "INFO") return LogTone::Info;
    if (piece == "WARN" || piece == "WARNING") return LogTone::Warn;
    if (piece == "ERROR" || piece == "FATAL" || piece == "SEVERE" || piece == "ОШИБКА") return LogTone::Error;
    if (piece == "DEBUG" || piece == "TRACE") return LogTone::Debug;
    return std::nullopt;
}

// A line of a Java stack trace: "at …", "Caused by: …", "... 12 more", or one whose first word names an
// exception or an error.
bool is_stack_line(std::string_view line) {
    const std::string_view s = text::trim_start(line);
    const std::string_view word = s.substr(0, s.find_first_of(": "));
    return s.starts_with("at ") || s.starts_with("Caused by:") || s.starts_with("Suppressed:") ||
           s.starts_with("Exception in thread ") || (s.starts_with("... ") && s.ends_with(" more")) ||
           word.ends_with("Exception") || word.ends_with("Error");
}

struct LineTone {
    LogTone tone;
    std::size_t prefix_end;  // the end of the level tag: on an INFO line, what comes before it is dimmed
    bool continues = false;  // a stack line: its tone follows from the line before it
};

// The tone of one line. A stack line continues a warning in the warning's tone, and is an error otherwise.
LineTone tone_of(std::string_view line, std::optional<LogTone> previous) {
    LogTone fallback = LogTone::Info;
    std::string_view t = text::trim_start(line);
    while (t.starts_with('[')) {
        const std::size_t close = t.find(']', 1);
        if (close == std::string_view::npos) break;
        const std::string_view tag = t.substr(1, close - 1);
        const std::size_t cut = tag.find_last_of("/ ");
        if (auto level = level_of(cut == std::string_view::npos ? tag : tag.substr(cut + 1)))
            return {*level, static_cast<std::size_t>(t.data() - line.data()) + close + 1};
        if (tag == kLauncherTag) fallback = LogTone::Launcher;
        t = text::trim_start(t.substr(close + 1));
    }
    if (!is_stack_line(line)) return {fallback, 0};
    return {previous == LogTone::Warn ? LogTone::Warn : LogTone::Error, 0, true};
}

}  // namespace

ui::Color tone_color(LogTone tone) {
    switch (tone) {
        case LogTone::Info: return ui::Color::from_rgb8(220, 230, 238);
        case LogTone::Debug: return ui::Color::from_rgb8(135, 156, 172);
        case LogTone::Launcher: return ui::Color::from_rgb8(72, 195, 240);
        case LogTone::Warn: return ui::Color::from_rgb8(255, 211, 92);
        case LogTone::Error: return ui::Color::from_rgb8(255, 112, 112);
    }
    return ui::Color::from_rgb8(220, 230, 238);
}

const LineSpans* LogHighlighter::spans_of(std::size_t line) const {
    const auto& table = lines_of(spans_);
    return line < table.size() - std::min(dropped_, table.size()) ? &table[line + dropped_] : nullptr;
}

void LogHighlighter::update(SpanTable spans) {
    if (spans == spans_ && dropped_ == 0) return;
    const auto& held = lines_of(spans_);
    const auto& next = lines_of(spans);
    // After a front trim the held table still has the deleted lines' entries first: they are skipped.
    const std::size_t kept = held.size() - std::min(dropped_, held.size());
    const std::size_t common = std::min(kept, next.size());
    std::size_t first = 0;
    while (first < common && held[first + dropped_] == next[first]) ++first;
    change_line(first);
    spans_ = std::move(spans);
    dropped_ = 0;
}

void LogHighlighter::change_line(std::size_t line) {
    if (tones_.size() > line) {
        tones_.resize(line);
        continues_.resize(line);
    }
}

void LogHighlighter::drop_first_lines(std::size_t count) {
    const auto gone = static_cast<std::ptrdiff_t>(std::min(count, tones_.size()));
    tones_.erase(tones_.begin(), tones_.begin() + gone);
    continues_.erase(continues_.begin(), continues_.begin() + gone);
    dropped_ += count;
    // A stack line that continued a warning is now first, with no warning before it: it turns to the error
    // tone, and so may the stack lines after it, so everything is judged again from there.
    if (!tones_.empty() && continues_.front() && tones_.front() == LogTone::Warn) change_line(0);
}

std::vector<Piece> LogHighlighter::highlight_line(std::string_view line) {
    const std::size_t index = tones_.size();
    const auto judged = tone_of(line, index > 0 ? std::optional(tones_.back()) : std::nullopt);
    tones_.push_back(judged.tone);
    continues_.push_back(judged.continues);

    struct Segment {
        std::size_t start, end;
        LogTone tone;
    };
    std::array<Segment, 2> segments{{{0, line.size(), judged.tone}, {}}};
    std::size_t segment_count = 1;
    if (judged.tone == LogTone::Info && judged.prefix_end > 0) {
        segments = {{{0, judged.prefix_end, LogTone::Debug}, {judged.prefix_end, line.size(), LogTone::Info}}};
        segment_count = 2;
    }

    const LineSpans* spans = spans_of(index);
    if (spans && spans->empty()) spans = nullptr;
    std::vector<Piece> pieces;
    for (const auto& segment : std::span(segments).first(segment_count)) {
        if (!spans) {
            pieces.push_back({segment.start, segment.end, {}, segment.tone});
            continue;
        }
        for (const auto& span : *spans) {
            const std::size_t start = std::max(span.start, segment.start);
            const std::size_t end = std::min(span.end, segment.end);
            if (start < end) pieces.push_back({start, end, span.style, segment.tone});
        }
    }
    return pieces;
}

Format format(const MinecraftStyle& style, LogTone tone) {
    Format f{style.color.value_or(tone_color(tone)), std::nullopt};
    if (style.bold || style.italic)
        f.font = ui::Font{ui::MONOSPACE_FAMILY, style.bold ? ui::Weight::Bold : ui::Weight::Normal,
                          style.italic ? ui::FontStyle::Italic : ui::FontStyle::Normal};
    return f;
}

EditorStyle style(const ui::Theme&, EditorStatus) {
    return {
        .background = ui::Color::from_rgb8(0x04, 0x0D, 0x14),
        .border = {},
        .placeholder = ui::Color::from_rgb8(135, 156, 172),
        .value = ui::Color::from_rgb8(220, 230, 238),
        .selection = ui::Color::from_rgb8(48, 150, 205, 0.4f),
    };
}

}  // namespace qm::debug_console
