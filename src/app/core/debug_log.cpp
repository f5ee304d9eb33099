#include "app/core/debug_log.hpp"

#include <algorithm>
#include <utility>

#include "common/text.hpp"

namespace qm::app {

namespace {

// A position after the first `trimmed` lines were deleted: its line moves up, or to the start when it went.
TextPosition shifted(TextPosition p, std::size_t trimmed) {
    if (p.line < trimmed) return {};
    return {p.line - trimmed, p.column};
}

// The span table of the whole log after a rebuild in place. The presentation works line by line, so a line's
// spans depend on that line alone: the entries of the lines still shown are kept, the trimmed ones dropped
// and the new lines' entries appended. The table is the one a presentation of the whole text would give,
// without presenting the 2,000 lines again on every tick.
SpanTable spans_after_rebuild(const std::vector<LineSpans>& shown, std::size_t trimmed, const SpanTable& added) {
    auto table = std::make_shared<std::vector<LineSpans>>();
    table->reserve(shown.size() - std::min(trimmed, shown.size()) + (added ? added->size() : 0));
    if (trimmed < shown.size()) table->insert(table->end(), shown.begin() + static_cast<std::ptrdiff_t>(trimmed), shown.end());
    if (added) table->insert(table->end(), added->begin(), added->end());
    return table;
}

}  // namespace

void DebugLog::append(std::string_view text) {
    // Texts from outside (failure texts, server names) may hold line feeds: each line they hold is a line of
    // the console, so that the synced count, the content's lines and the span table agree.
    for (;;) {
        auto feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);

        lines.emplace_back(line);
        if (lines.size() > kDebugLogCapacity) {
            if (synced_lines > 0) {
                --synced_lines;
                pending_trim += lines.front();
                pending_trim += '\n';
            }
            lines.pop_front();
        }
        dirty = true;

        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
}

void DebugLog::clear() {
    lines.clear();
    content = EditorContent();
    spans = empty_span_table();
    synced_lines = 0;
    pending_trim.clear();
    last_trim.clear();
    dirty = false;
    recreated = true;
    ++revision;
}

void DebugLog::rebuild(const Presenter& presenter, bool follow_newest) {
    if (!dirty) return;
    const TextPosition cursor = content.cursor();
    const std::optional<TextPosition> anchor = content.anchor();

    std::string trim = std::exchange(pending_trim, std::string());
    const std::size_t trimmed = count_line_feeds(trim);
    const auto synced = static_cast<std::size_t>(synced_lines);

    const bool whole_log = synced == 0;
    if (whole_log) {
        // The new part is the whole log: one presentation gives both the text and the spans.
        auto whole = presenter.present(text::join_lines(lines));
        content = EditorContent(std::move(whole.text));
        spans = std::move(whole.spans);
    } else {
        const bool new_lines = synced < lines.size();
        Presentation added;
        if (new_lines) added = presenter.present(text::join_lines(lines.begin() + static_cast<std::ptrdiff_t>(synced), lines.end()));
        spans = spans_after_rebuild(*spans, trimmed, added.spans);
        if (trimmed > 0) content.delete_first_lines(trimmed);
        if (new_lines) content.append("\n" + added.text);
        if (!follow_newest) {
            std::optional<TextPosition> moved_anchor;
            if (anchor) moved_anchor = shifted(*anchor, trimmed);
            content.set_cursor(shifted(cursor, trimmed), moved_anchor);
        }
    }

    synced_lines = lines.size();
    last_trim = std::move(trim);
    recreated = whole_log;
    ++revision;
    dirty = false;
}

}  // namespace qm::app
