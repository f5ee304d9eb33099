// The debug console's buffer: the newest kDebugLogCapacity lines, and the editor content with its span table
// that the console shows. `append` only files lines; `rebuild` brings the content up to date with one delete at
// the top and one paste at the end, so that a fast-writing game never costs a whole new text per tick; `clear`
// empties both. The fields are the state's own values (the views read them, the tests set them up), kept
// consistent by the three members.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "app/core/editor_content.hpp"
#include "app/core/presentation.hpp"

namespace qm::app {

// The most lines the debug console keeps.
inline constexpr std::size_t kDebugLogCapacity = 2000;

struct DebugLog {
    std::deque<std::string> lines;  // oldest first, at most kDebugLogCapacity
    EditorContent content;
    SpanTable spans = empty_span_table();
    std::uint64_t synced_lines = 0;  // lines of `lines` the content shows
    std::string pending_trim;        // lines dropped since the last rebuild, each with its "\n"
    std::string last_trim;
    std::uint64_t revision = 0;
    bool recreated = true;
    bool dirty = false;

    // Files the lines of a text (each line feed starts a new one; a "\r" before it goes), dropping the oldest
    // beyond the capacity.
    void append(std::string_view text);
    // Brings the content up to the lines, presenting only the new ones; does nothing when nothing changed.
    // `follow_newest`: the console follows the newest line, so the cursor need not stay where it was.
    void rebuild(const Presenter& presenter, bool follow_newest);
    // Empties the lines and the content.
    void clear();
};

}  // namespace qm::app
