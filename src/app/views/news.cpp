// The news as the shell shows them: the cards of the home page and of the news page, the block that stands in
// for a list while it loads, failed or is empty, the paged news list and one article.
#include <fmt/format.h>

#include <algorithm>

#include "app/core/launcher.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

constexpr ui::Font kBold{ui::UI_FAMILY, ui::Weight::Bold};
// Ten bytes are the day part of a stamp such as 2024-05-17T10:00:00Z; the rest is not shown.
constexpr std::size_t kDateBytes = 10;
constexpr std::size_t kCardsPerRow = 3;
constexpr float kListCardHeight = 235;

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The downloaded picture stored under exactly this address, if any.
const ui::ImageHandle* content_image(const std::map<std::string, ui::ImageHandle>& images,
                                     const std::optional<std::string>& address) {
    // The result points into the map, so it holds only while that entry stays there. A missing
    // address and an address without an entry both give null, which callers treat as having no
    // picture.
    if (!address) return nullptr;
    const auto found = images.find(*address);
    return found == images.end() ? nullptr : &found->second;
}

ui::Element secondary_button(std::string_view label, float text_size, std::optional<Message> press) {
    // Without a press the message stays empty and the button is still drawn, so the layout around
    // it does not shift.
    std::optional<ui::Message> message;
    if (press) message = to_ui(std::move(*press));
    return ui::button(ui::text(label).size(text_size))
        .padding({8, 12})
        .style(theme::secondary_button_style)
        .on_press_maybe(std::move(message));
}

ui::Element page_scroll(ui::Element content, std::string id) {
    return ui::scrollable(std::move(content)).id(std::move(id)).height(ui::Fill).scrollbar(10, 10);
}

}  // namespace

// Turns 2024-05-17T10:00:00Z into 17.05.2024. A missing stamp or one under ten bytes gives an
// empty string.
std::string format_news_date(const std::optional<std::string>& published_at) {
    if (!published_at || published_at->size() < kDateBytes) return {};
    const std::string_view text(*published_at);
    // When the eleventh byte continues a character, cutting before it would leave half a
    // character, so nothing is shown. The size test comes first because a stamp of exactly ten
    // bytes has no eleventh.
    if (text.size() > kDateBytes && is_continuation(text[kDateBytes])) return {};
    const std::string_view date = text.substr(0, kDateBytes);
    std::vector<std::string_view> pieces;
    // Each pass takes the piece up to the next dash, and the last piece runs to the end:
    // 2024-05-17 has pieces starting at 0, 5 and 8. Empty pieces are kept, so there is one piece
    // more than there are dashes.
    for (std::size_t from = 0;;) {
        const std::size_t dash = date.find('-', from);
        pieces.push_back(date.substr(from, dash == std::string_view::npos ? std::string_view::npos : dash - from));
        if (dash == std::string_view::npos) break;
        from = dash + 1;
    }
    // Only the number of pieces is tested, not that they are digits. Any other shape keeps its
    // first ten bytes, so 2024/05/17 stays as it came.
    if (pieces.size() != 3) return std::string(date);
    return fmt::format("{}.{}.{}", pieces[2], pieces[1], pieces[0]);
}

// The page counts from 0 and the label from 1, so page 0 of three reads 1 / 3.
NewsPager news_pager(std::uint64_t page, std::uint64_t total, bool loading) {
    // Rounds up by adding one for a remainder: a page size of 10 would make 21 articles three
    // pages and 20 two. The minimum of 1 gives an empty list the label 1 / 1 and keeps pages - 1
    // below from wrapping around.
    const std::uint64_t pages = std::max<std::uint64_t>(1, total / fx::kNewsPageSize + (total % fx::kNewsPageSize != 0));
    NewsPager pager{.label = fmt::format("{} / {}", page + 1, pages)};
    // While a page loads neither step is offered, so the pager cannot ask for another page on top
    // of it.
    if (loading) return pager;
    // The page is unsigned: the step back exists only above the first page.
    if (page > 0) pager.previous = page - 1;
    if (page < pages - 1) pager.next = page + 1;
    return pager;
}

// The whole card is one button that opens the article by its slug. The title box fits one line on
// the home page (14 × 1.3 = 18.2 in 19) and two in the list (16 × 1.3 = 20.8 each, 41.6 in 42), so
// a new text size needs a new box height.
ui::Element Launcher::view_news_card(const api::NewsArticleItem& article, float height, bool dashboard) const {
    // On the home page the picture takes what 95 pixels of padding, gaps and texts leave: a height
    // of 200 gives 105, while 100 would give 5, so the floor of 40 applies.
    const float picture_height = dashboard ? std::max(height - 95, 40.0f) : 110;
    ui::Element picture;
    if (const ui::ImageHandle* image = content_image(content_images, article.image_url))
        picture = ui::image(*image).width(ui::Fill).height(picture_height).fit(ui::ContentFit::Cover).radius(8);
    else
        picture = ui::container(ui::space(ui::Fill, picture_height))
                      .width(ui::Fill)
                      .height(picture_height)
                      .style(theme::news_picture_placeholder_style);
    // The title and summary boxes clip their texts, so a long text never makes the card taller.
    auto title = ui::container(ui::text(article.title).font(kBold).size(dashboard ? 14 : 16).line_height(1.3f).color(theme::TEXT))
                     .height(dashboard ? 19 : 42)
                     .clip();
    // The summary fills what is left of the card. Of the 95 pixels on the home page, padding takes
    // 16, the three gaps 12, the date 15.6 and the title 19, which leaves 32.4, enough for two
    // lines of 15.6.
    auto summary = ui::container(ui::text(article.summary.value_or(""))
                                     .size(dashboard ? 12 : 13)
                                     .line_height(1.3f)
                                     .wrapping(ui::Wrapping::WordOrGlyph)
                                     .color(theme::TEXT_SECONDARY))
                       .height(ui::Fill)
                       .clip();
    auto column = ui::column({ui::container(std::move(picture)).width(ui::Fill).height(picture_height).clip(),
                              ui::text(format_news_date(article.published_at)).size(12).line_height(1.3f).color(theme::TEXT_MUTED),
                              std::move(title), std::move(summary)})
                      .spacing(4)
                      .height(ui::Fill);
    return ui::button(std::move(column))
        .width(ui::Fill)
        .height(height)
        .padding(8)
        .style(dashboard ? ui::ButtonStyleFn(theme::home_news_style) : ui::ButtonStyleFn(theme::card_button_style))
        .on_press(to_ui(msg::OpenNewsArticle{article.slug}));
}

ui::Element Launcher::view_news_section() const {
    // The picture height depends on the space the section gets, so the cards are built inside this
    // callback. It holds the launcher's pointer, so the element must not outlive the launcher.
    return ui::responsive([this](ui::Size available) {
        std::vector<ui::Element> slots;
        for (std::size_t i = 0; i < kCardsPerRow; ++i) {
            if (i < news.size())
                slots.push_back(ui::container(view_news_card(news[i], available.height, true))
                                    .width(ui::Length::fill_portion(1))
                                    .height(ui::Fill));
            else
                slots.push_back(ui::space(ui::Length::fill_portion(1), ui::Shrink));
        }
        return ui::row(std::move(slots)).width(ui::Fill).height(ui::Fill).spacing(12);
    });
}

ui::Element Launcher::view_news_feedback(bool loading, const std::optional<std::string>& error, Message retry) {
    // Loading goes before an error and an error before the empty notice, so during a retry the
    // first line says loading while the old error text stays below it.
    const std::string_view line = loading ? "Загрузка новостей…" : error ? "Не удалось загрузить новости" : "Новостей пока нет";
    std::vector<ui::Element> parts{ui::text(line).size(14).color(theme::TEXT_SECONDARY)};
    // An error keeps its retry even while a new attempt loads.
    if (error) {
        parts.push_back(ui::text(*error).size(12).color(theme::TEXT_MUTED));
        parts.push_back(ui::button(ui::text("Повторить").size(13))
                            .padding({5, 10})
                            .style(theme::secondary_button_style)
                            .on_press(to_ui(std::move(retry))));
    }
    return ui::container(ui::column(std::move(parts)).spacing(8))
        .width(ui::Fill)
        .height(ui::Fill)
        .padding(14)
        .align_y(ui::Align::Center);
}

ui::Element Launcher::view_news_page() const {
    const NewsPager pager = news_pager(news_page, news_total, news_page_loading);
    const Message this_page = msg::LoadNewsPage{news_page};
    std::optional<Message> refresh;
    if (!news_page_loading) refresh = this_page;
    auto header = ui::row({ui::text("Новости").size(28).color(theme::TEXT), ui::horizontal_space(),
                           secondary_button("Обновить", 13, std::move(refresh))})
                      .align_y(ui::Align::Center);

    ui::Element body;
    // While a page loads, or after it failed, articles still held are not drawn; the feedback
    // block takes the place of the grid.
    if (news_page_loading)
        body = view_news_feedback(true, news_page_error, this_page);
    else if (news_page_error || news_page_items.empty())
        body = view_news_feedback(false, news_page_error, this_page);
    else {
        std::vector<ui::Element> rows;
        for (std::size_t first = 0; first < news_page_items.size(); first += kCardsPerRow) {
            std::vector<ui::Element> shares;
            for (std::size_t i = first; i < first + kCardsPerRow; ++i) {
                // A short last row keeps its empty shares, so that every card is a third of the row.
                if (i < news_page_items.size())
                    shares.push_back(ui::container(view_news_card(news_page_items[i], kListCardHeight, false))
                                         .width(ui::Length::fill_portion(1)));
                else
                    shares.push_back(ui::space(ui::Length::fill_portion(1), ui::Shrink));
            }
            rows.push_back(ui::row(std::move(shares)).width(ui::Fill).spacing(16));
        }
        body = page_scroll(ui::column(std::move(rows)).width(ui::Fill).spacing(16), "news-grid-scroll");
    }

    auto step = [](std::string_view label, std::optional<std::uint64_t> to) {
        std::optional<Message> press;
        if (to) press = msg::LoadNewsPage{*to};
        return secondary_button(label, 14, std::move(press));
    };
    auto pager_row = ui::container(ui::row({step("← Назад", pager.previous),
                                            ui::text(pager.label).size(14).color(theme::TEXT_SECONDARY),
                                            step("Далее →", pager.next)})
                                       .spacing(16)
                                       .align_y(ui::Align::Center))
                         .center_x();
    return ui::column({std::move(header), std::move(body), std::move(pager_row)}).spacing(16).width(ui::Fill).height(ui::Fill);
}

ui::Element Launcher::view_news_article() const {
    ui::Element back = secondary_button("← Все новости", 14, msg::OpenNews{});
    ui::Element body;
    if (selected_article) {
        const api::NewsArticleItem& article = *selected_article;
        std::vector<ui::Element> parts{ui::text(article.title).size(28).color(theme::TEXT),
                                       ui::text(format_news_date(article.published_at)).size(13).color(theme::TEXT_MUTED)};
        if (const ui::ImageHandle* image = content_image(content_images, article.image_url))
            parts.push_back(ui::image(*image).width(ui::Fill).height(260).fit(ui::ContentFit::Cover).radius(12));
        // Shown as it came: an article's text is never read as markup.
        parts.push_back(ui::text(article.body.value_or("")).size(15).color(theme::TEXT));
        body = page_scroll(ui::container(ui::column(std::move(parts)).spacing(16)).padding({0, 12, 16, 0}).max_width(920),
                           "news-article-scroll");
    } else {
        // With no article and no error the article counts as loading, so the line for an empty
        // list cannot appear here. Retry asks again for the selected slug, or for an empty one
        // when none is set.
        body = view_news_feedback(!article_error, article_error, msg::OpenNewsArticle{selected_article_slug.value_or("")});
    }
    return ui::column({std::move(back), std::move(body)}).spacing(16).width(ui::Fill).height(ui::Fill);
}

}  // namespace qm::app
