// The news arms: the dashboard's articles, the pages of the news list and one article, with the task builder
// of a news page.
#include "app/core/arms.hpp"

namespace qm::app {

namespace {

// The pictures of news articles that have one.
std::vector<std::string_view> article_pictures(const std::vector<api::NewsArticleItem>& items) {
    // The views point into the strings of `items`, so the result is good only while that vector
    // and its strings stay unchanged. Callers pass the list already stored in the launcher's
    // state, not the answer it came from.
    std::vector<std::string_view> out;
    for (const auto& item : items)
        if (item.image_url) out.push_back(*item.image_url);
    return out;
}

}  // namespace

// The requested page is recorded before the request goes out, because `msg::NewsPageLoaded`
// accepts only an answer for `news_page`. The old items go at once, so they never stand under the
// new page number.
Task Launcher::load_news_page(std::uint64_t page) {
    news_page = page;
    news_page_loading = true;
    news_page_error.reset();
    news_page_items.clear();
    return Task::effect(fx::FetchNewsPage{config.normalized_api_url(), page});
}

// ---- news ----

Task Launcher::Arms::operator()(msg::OpenNews&) {
    s.current_tab = Tab::News;
    // Coming back to the tab during a load starts no second request; otherwise the page last asked
    // for is fetched afresh.
    if (s.news_page_loading) return Task::none();
    return s.load_news_page(s.news_page);
}

// Runs even while another page loads: the later request replaces `news_page`, and the earlier
// answer is then dropped.
Task Launcher::Arms::operator()(msg::LoadNewsPage& m) { return s.load_news_page(m.page); }

Task Launcher::Arms::operator()(msg::OpenNewsArticle& m) {
    s.current_tab = Tab::NewsArticle;
    s.selected_article.reset();
    s.article_error.reset();
    // Copied before the move below empties `m.slug`; the answer is matched against this copy.
    s.selected_article_slug = m.slug;
    return Task::effect(fx::FetchNewsArticle{s.config.normalized_api_url(), std::move(m.slug)});
}

Task Launcher::Arms::operator()(msg::NewsPageLoaded& m) {
    // Must come before the loading flag is cleared, or a late answer would end the wait for the
    // current page.
    if (m.page != s.news_page) return Task::none();  // a page left since
    s.news_page_loading = false;
    if (!m.result) {
        s.news_page_error = m.result.error().text();
        return Task::none();
    }
    auto& answer = *m.result;
    s.news_total = answer.total;
    // Pages count from 0. With a page size of 10, 20 articles give (20 - 1) / 10 = 1 and 21 give
    // 2. A total of 0 is handled apart because the unsigned subtraction would wrap.
    const std::uint64_t last_page = answer.total == 0 ? 0 : (answer.total - 1) / fx::kNewsPageSize;
    // A page past the end is replaced by the last one. Page 0 is never past it, so an empty list
    // stops here without another request.
    if (m.page > last_page) return s.load_news_page(last_page);
    s.news_page_items = std::move(answer.items);
    s.news_page_error.reset();
    return s.load_content_images(article_pictures(s.news_page_items));
}

Task Launcher::Arms::operator()(msg::NewsArticleLoaded& m) {
    if (s.selected_article_slug != m.slug) return Task::none();  // another article was opened since
    if (!m.result) {
        s.article_error = m.result.error().text();
        return Task::none();
    }
    s.selected_article = std::move(*m.result);
    if (!s.selected_article->image_url) return Task::none();
    return s.load_content_images({*s.selected_article->image_url});
}

Task Launcher::Arms::operator()(msg::RefreshNews&) {
    s.news_loading = true;
    s.news_error.reset();
    return Task::effect(fx::FetchDashboardNews{s.config.normalized_api_url()});
}

Task Launcher::Arms::operator()(msg::NewsLoaded& m) {
    s.news_loading = false;
    if (!m.result) {
        // The articles already in `news` stay after a failure, whereas a news page is emptied
        // before its request.
        s.news_error = m.result.error().text();
        return Task::none();
    }
    s.news = std::move(m.result->items);
    s.news_total = m.result->total;
    s.news_error.reset();
    return s.load_content_images(article_pictures(s.news));
}

}  // namespace qm::app
