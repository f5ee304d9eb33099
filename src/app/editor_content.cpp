#include "app/editor_content.hpp"

#include <algorithm>

namespace qm::app {

namespace {

void index_lines(std::string_view text, std::size_t offset, std::vector<std::size_t>& starts) {
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
        starts.push_back(offset + i + 1);
}

}  // namespace

EditorContent::EditorContent(std::string text) : text_(std::move(text)) {
    starts_.push_back(0);
    index_lines(text_, 0, starts_);
}

std::string_view EditorContent::line(std::size_t index) const {
    if (index >= starts_.size()) return {};
    std::size_t begin = starts_[index];
    std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 1 : text_.size();
    return std::string_view(text_).substr(begin, end - begin);
}

TextPosition EditorContent::end() const { return {starts_.size() - 1, line(starts_.size() - 1).size()}; }

TextPosition EditorContent::clamp(TextPosition p) const {
    if (p.line >= starts_.size()) return end();
    p.column = std::min(p.column, line(p.line).size());
    return p;
}

void EditorContent::set_cursor(TextPosition cursor, std::optional<TextPosition> anchor) {
    cursor_ = clamp(cursor);
    anchor_ = anchor ? std::optional(clamp(*anchor)) : std::nullopt;
}

void EditorContent::delete_first_lines(std::size_t count) {
    count = std::min(count, starts_.size() - 1);
    if (count > 0) {
        std::size_t cut = starts_[count];
        text_.erase(0, cut);
        starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(count));
        for (auto& s : starts_) s -= cut;
    }
    cursor_ = {};
    anchor_.reset();
}

void EditorContent::append(std::string_view text) {
    std::size_t offset = text_.size();
    text_ += text;
    index_lines(text, offset, starts_);
    cursor_ = end();
    anchor_.reset();
}

}  // namespace qm::app
