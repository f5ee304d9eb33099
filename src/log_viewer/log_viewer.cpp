/*
 * Builds the log view and corrects its scroll position after each layout. view() nests a text view
 * in a scrollable, that in an ExternalScroll, and that in a framed container. The wrapper reads
 * viewport and content heights from the layout nodes of this nesting, compares them with the State
 * of the previous layout and issues scroll operations by id. Changing the nesting, the shared id
 * or the text metrics in one place alone would break that correction.
 */
#include "log_viewer/log_viewer.hpp"

#include <algorithm>
#include <variant>

#include "debug_console/highlighter.hpp"
#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/trim_aware_highlighter.hpp"
#include "ui/widgets/text_view.hpp"

namespace qm::log_viewer {

namespace {

// Size, line height and padding are used both to show the text and to measure trimmed lines; the
// two must agree, or the view drifts with each trim.
constexpr float kTextSize = 12;
constexpr ui::LineHeight kLogLineHeight = ui::LineHeight::relative(1.45f);
constexpr float kTextPadding = 10;

// The text view's highlighter hook over the log highlighter: its settings are the span table. It keeps its
// tones across the core's front trims, which would otherwise have the whole visible log highlighted again on
// every console tick.
class LogTextHighlighter final : public ui::TextHighlighter, public ui::TrimAwareHighlighter {
public:
    explicit LogTextHighlighter(debug_console::SpanTable spans) : highlighter_(std::move(spans)) {}
    void update(const std::shared_ptr<const void>& settings) override {
        // The settings arrive without their type and the cast is unchecked, so what view() passes
        // to highlight() as settings must be a SpanTable.
        highlighter_.update(std::static_pointer_cast<const std::vector<debug_console::LineSpans>>(settings));
    }
    void change_line(std::size_t line) override { highlighter_.change_line(line); }
    void drop_first_lines(std::size_t count) override { highlighter_.drop_first_lines(count); }
    std::size_t current_line() const override { return highlighter_.current_line(); }
    std::vector<ui::TextHighlight> highlight_line(std::string_view line) override {
        std::vector<ui::TextHighlight> out;
        for (const auto& piece : highlighter_.highlight_line(line)) {
            // Empty or reversed ranges colour nothing and are dropped.
            if (piece.end <= piece.start) continue;
            const auto f = debug_console::format(piece.style, piece.tone);
            out.push_back({piece.start, piece.end, f.color, f.font});
        }
        return out;
    }

private:
    debug_console::LogHighlighter highlighter_;
};

ui::TextViewStyle text_style(const ui::Theme& theme, ui::TextViewStatus status) {
    // The status is converted by its number, so both enumerations must give the same state the
    // same value.
    const auto s = debug_console::style(theme, static_cast<debug_console::EditorStatus>(status));
    return {s.background, s.border, s.placeholder, s.value, s.selection};
}

}  // namespace

ui::LayoutNode ExternalScroll::layout(const ui::Limits& limits, ui::LayoutContext& context) const {
    // The limits pass through unchanged and the wrapper takes its child's size. after_layout()
    // counts on finding the scrollable's node as child 0.
    ui::LayoutNode child = context.layout(content_, limits);
    ui::LayoutNode out;
    out.bounds = {0, 0, child.bounds.width, child.bounds.height};
    out.children.push_back(std::move(child));
    return out;
}

void ExternalScroll::draw(ui::DrawContext& context, const ui::LayoutNode& node) const {
    context.draw_children(node, context.text_color());
}

float ExternalScroll::trimmed_height(std::string_view trim, float content_width) {
    // The last newline ends a line and starts none: "a\nb\n" is measured as "a\nb", two lines.
    if (trim.ends_with('\n')) trim.remove_suffix(1);
    const auto shown = debug_console::minecraft_presentation(trim);
    // Padding lies on both sides, so a content width of 600 leaves 580 for the text; the floor of
    // 1 keeps the width positive in a very narrow view. Wrapped lines count with their full
    // height.
    return ui::text_lines::measure_height(shown.text, std::max(content_width - 2 * kTextPadding, 1.0f),
                                          ui::MONOSPACE_FONT, kTextSize, kLogLineHeight);
}

void ExternalScroll::after_layout(std::any& any, ui::LayoutNode& node, ui::ScrollOperations& scroll) const {
    // The pointer form of any_cast gives null for another type instead of throwing.
    auto* state = std::any_cast<State>(&any);
    if (!sync_ || !state || node.children.empty()) return;
    // The scrollable's own height is the viewport; its first child is the whole text.
    const ui::LayoutNode& area = node.children[0];
    const float viewport = area.bounds.height;
    const float content = area.children.empty() ? 0 : area.children[0].bounds.height;
    const float width = area.children.empty() ? 0 : area.children[0].bounds.width;
    // The old state is copied and the new one stored before any of the returns below. Layouts that
    // follow, recreate or come first thus still leave a baseline, and the next difference covers
    // one layout only.
    const State before = *state;
    *state = {true, sync_->revision, content, viewport};

    if (sync_->follow_bottom) {
        scroll.snap_to(id_, {0, kNewest});
        return;
    }
    if (!before.seen) return;
    // The trim stays in the sync until the next rebuild, so it counts only when the revision
    // changes; a mere resize would otherwise add it again.
    const bool revised = before.seen_revision != sync_->revision;
    if (revised && sync_->recreated) return;
    const float trimmed = revised && !sync_->trim.empty() ? trimmed_height(sync_->trim, width) : 0;
    // Offsets count from the end, so added lines must increase the offset. If the content grows
    // from 1000 to 1050 while 34.8 was trimmed, 84.8 was really added: 50 - 0 + 34.8. A viewport
    // that grows by 100 takes 100 off, which keeps the top line in place.
    const float by = (content - before.content_height) - (viewport - before.viewport_height) + trimmed;
    if (by != 0) scroll.scroll_by(id_, {0, by});
}

ui::TextBinding key_binding(const ui::KeyEvent& key, const ui::TextBinding& default_binding,
                            const ui::Message& escape) {
    using A = ui::TextAction;
    // These three keys are settled before the default binding is looked at, so whatever the editor
    // binds to them is replaced.
    if (key.key == ui::NamedKey::PageDown) return {A{A::Scroll{kPageLines}}};
    if (key.key == ui::NamedKey::PageUp) return {A{A::Scroll{-kPageLines}}};
    if (key.key == ui::NamedKey::Escape) return {escape};
    const bool kept = std::visit(
        [](const auto& b) {
            using T = std::decay_t<decltype(b)>;
            // Among actions only edits are refused; among the other kinds of binding only copy and
            // unfocus pass, so a kind added later is refused until it is listed here.
            if constexpr (std::is_same_v<T, A>) return !std::holds_alternative<A::Edit>(b.value);
            else return std::is_same_v<T, ui::TextBinding::Copy> || std::is_same_v<T, ui::TextBinding::Unfocus>;
        },
        default_binding.value);
    return kept ? default_binding : ui::TextBinding{};
}

ui::Element view(const ui::TextContent& content, const debug_console::SpanTable& spans, std::string_view id,
                 std::function<ui::Message(ui::TextAction)> on_action,
                 std::function<ui::Message(const ui::Viewport&)> on_scroll, ui::Message escape,
                 std::optional<ScrollSync> sync) {
    // A null table becomes an empty one, so the highlighter is handed a valid pointer in either
    // case.
    const debug_console::SpanTable table = spans ? spans : std::make_shared<const std::vector<debug_console::LineSpans>>();
    // The message is captured by value because the binding is called after this function has
    // returned.
    auto binding = [escape](const ui::KeyEvent& key, const ui::TextBinding& fallback) {
        return key_binding(key, fallback, escape);
    };
    ui::Element text = ui::text_view(content)
                           .on_action(std::move(on_action))
                           .key_binding(std::move(binding))
                           .highlight([table] { return std::make_unique<LogTextHighlighter>(table); }, table)
                           .placeholder(kPlaceholder)
                           .font(ui::MONOSPACE_FONT)
                           .size(kTextSize)
                           .line_height(kLogLineHeight)
                           .padding(kTextPadding)
                           .width(ui::Fill)
                           .style(text_style);
    // The bar lies beside the text, not over the ends of its long lines.
    auto area = ui::scrollable(std::move(text))
                    .id(std::string(id))
                    .anchor_end()
                    .width(ui::Fill)
                    .scrollbar(10, 10)
                    .scrollbar_margin(3)
                    .scrollbar_beside(4)
                    .style(scroll_style);
    // Without a callback no scroll handler is set, rather than an empty function.
    if (on_scroll) area.on_scroll(std::move(on_scroll));
    // The id must equal the scrollable's, since the wrapper's snap and scroll operations find
    // their target by it.
    auto wrapper = ui::widget(std::make_shared<ExternalScroll>(std::string(id), std::move(sync), std::move(area)));
    return ui::container(std::move(wrapper))
        .padding(1)
        .clip()
        .width(ui::Fill)
        .style(ui::ContainerStyle{.background = ui::Color::from_rgb8(4, 13, 20),
                                  .border = {ui::Color::from_rgb8(35, 74, 94), 1, 8}});
}

ui::ScrollableStyle scroll_style(const ui::Theme& theme, ui::ScrollableStatus status) {
    ui::ScrollableStyle s = ui::default_scrollable_style(theme, status);
    s.rail = ui::Color::from_rgb8(16, 36, 49);
    s.rail_border = {ui::Color::transparent(), 0, 5};
    // Hovering counts only over the bar itself, so a pointer over the text leaves the idle colour;
    // a drag counts wherever the pointer is.
    const bool on_bar = status.kind == ui::ScrollableStatus::Kind::Dragged ||
                        (status.kind == ui::ScrollableStatus::Kind::Hovered && status.over_scrollbar);
    s.scroller = on_bar ? ui::Color::from_rgb8(70, 195, 240) : ui::Color::from_rgb8(98, 138, 163);
    s.scroller_border = {ui::Color::transparent(), 0, 5};
    return s;
}

}  // namespace qm::log_viewer
