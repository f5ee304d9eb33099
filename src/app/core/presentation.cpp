#include "app/core/presentation.hpp"

#include <cstring>

namespace qm::app {

SpanTable empty_span_table() {
    static const SpanTable empty = std::make_shared<const std::vector<LineSpans>>();
    return empty;
}

std::size_t count_line_feeds(std::string_view text) {
    // memchr goes through a long text many bytes at a time; a byte loop costs most of a console rebuild.
    std::size_t count = 0;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (!feed) break;
        ++count;
        at = static_cast<const char*>(feed) + 1;
    }
    return count;
}

Presentation MinecraftPresenter::present(std::string_view text) const {
    return debug_console::minecraft_presentation(text);
}

Presentation PlainPresenter::present(std::string_view text) const {
    const std::size_t lines = count_line_feeds(text) + 1;
    return {std::string(text), std::make_shared<const std::vector<LineSpans>>(lines)};
}

}  // namespace qm::app
