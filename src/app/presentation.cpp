/*
 * Supplies the shared empty span table and the presentation that leaves text as it is.
 */
#include "app/presentation.hpp"

#include <algorithm>

namespace qm::app {

SpanTable empty_span_table() {
    static const SpanTable empty = std::make_shared<const std::vector<LineSpans>>();
    return empty;
}

Presentation PlainPresenter::present(std::string_view text) const {
    // One more than the line feeds: "a\nb" gives 2 entries, and an empty text still gives 1.
    auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    return {std::string(text), std::make_shared<const std::vector<LineSpans>>(lines)};
}

}  // namespace qm::app
