// The side of a text view's highlighter (ui::TextHighlighter) that keeps what it knew of the lines that stay
// when lines are deleted from the front of the text, as a log does with its oldest lines ten times a second.
// The view finds it on the highlighter it holds; a highlighter without it is told that everything changed from
// line 0 on, and highlights the whole visible text again.
#pragma once

#include <cstddef>

namespace qm::ui {

class TrimAwareHighlighter {
public:
    virtual ~TrimAwareHighlighter() = default;
    // The first `count` lines were deleted and the lines after them moved up unchanged. It is told before the
    // settings of the new text reach `update`; its current line may go back where a kept line's highlighting
    // depended on a deleted one.
    virtual void drop_first_lines(std::size_t count) = 0;
};

}  // namespace qm::ui
