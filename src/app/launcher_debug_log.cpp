// The debug console's buffer: a ring of lines and the editor content that a rebuild brings up to date with one
// delete at the top and one paste at the end, so that a fast-writing game never costs a whole new text per tick.
#include <algorithm>

#include "app/launcher.hpp"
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

void Launcher::append_debug_log(std::string_view text) {
    // Texts from outside (failure texts, server names) may hold line feeds: each line they hold is a line of
    // the console, so that the synced count, the content's lines and the span table agree.
    for (;;) {
        auto feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);

        debug_log.emplace_back(line);
        if (debug_log.size() > kDebugLogCapacity) {
            if (debug_log_synced_lines > 0) {
                --debug_log_synced_lines;
                debug_log_pending_trim += debug_log.front();
                debug_log_pending_trim += '\n';
            }
            debug_log.pop_front();
        }
        debug_log_dirty = true;

        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
}

void Launcher::clear_debug_log_content() {
    debug_log.clear();
    debug_log_content = EditorContent();
    debug_log_spans = empty_span_table();
    debug_log_synced_lines = 0;
    debug_log_pending_trim.clear();
    debug_log_last_trim.clear();
    debug_log_dirty = false;
    debug_log_recreated = true;
    ++debug_log_revision;
}

void Launcher::rebuild_debug_log_content() {
    if (!debug_log_dirty) return;
    const TextPosition cursor = debug_log_content.cursor();
    const std::optional<TextPosition> anchor = debug_log_content.anchor();

    std::string trim = std::exchange(debug_log_pending_trim, std::string());
    const std::size_t trimmed = count_line_feeds(trim);
    const auto synced = static_cast<std::size_t>(debug_log_synced_lines);
    const Presenter& presenter = ports_->presenter;

    const bool recreated = synced == 0;
    if (recreated) {
        // The new part is the whole log: one presentation gives both the text and the spans.
        auto whole = presenter.present(text::join_lines(debug_log));
        debug_log_content = EditorContent(std::move(whole.text));
        debug_log_spans = std::move(whole.spans);
    } else {
        const bool new_lines = synced < debug_log.size();
        Presentation added;
        if (new_lines) added = presenter.present(text::join_lines(debug_log.begin() + static_cast<std::ptrdiff_t>(synced), debug_log.end()));
        debug_log_spans = spans_after_rebuild(*debug_log_spans, trimmed, added.spans);
        if (trimmed > 0) debug_log_content.delete_first_lines(trimmed);
        if (new_lines) debug_log_content.append("\n" + added.text);
        if (!debug_auto_scroll) {
            std::optional<TextPosition> moved_anchor;
            if (anchor) moved_anchor = shifted(*anchor, trimmed);
            debug_log_content.set_cursor(shifted(cursor, trimmed), moved_anchor);
        }
    }

    debug_log_synced_lines = debug_log.size();
    debug_log_last_trim = std::move(trim);
    debug_log_recreated = recreated;
    ++debug_log_revision;
    debug_log_dirty = false;
}

}  // namespace qm::app
