/*
 * Maps account, catalogue, monitoring and news effects to tasks through the shared `backend`
 * template. Each overload chooses the address, whether a bearer token goes along, and the one
 * client call to make. The call lambdas capture nothing and read their arguments from the effect
 * copy that `backend` hands them on the pool, so the caller's effect may be gone by then. Sign-in
 * and restore also pass a finishing step that fills in the answer.
 */
#include "app/runtime/jobs/backend.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <variant>

#include "app/runtime/jobs/local_work.hpp"

namespace qm::app::jobs {

namespace {

// The offset of a news page; a page beyond the last representable offset asks for that offset.
std::uint64_t news_offset(std::uint64_t page) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Dividing first keeps the check itself from overflowing; a wrapped product would ask for an
    // unrelated, smaller offset. Pages count from zero: page 0 gives offset 0, page 2 gives twice
    // the page size.
    return page > kMax / fx::kNewsPageSize ? kMax : page * fx::kNewsPageSize;
}

// A sign-in's or a restore's answer with the player's cached head picture, read on the pool beside the call
// (no ports served: nothing to read).
auto with_cached_avatar(std::shared_ptr<LocalWork> local) {
    // The step shares ownership of the local work, so it stays alive until the job has run. It is
    // also reached when the call itself returned an error; `read_cached_avatar` then leaves the
    // answer as it is.
    return [local = std::move(local)](Message& answer) {
        if (auto* finished = std::get_if<msg::AuthFinished>(&answer); finished && local)
            read_cached_avatar(*finished, *local);
    };
}

}  // namespace

ui::Task run(const fx::SignIn& e, const Context& context) {
    return backend(
        e, e.base_url, std::nullopt, context.clients,
        [](const api::ApiClient& c, const fx::SignIn& s) { return c.login(s.username, s.password, s.client_token); },
        with_cached_avatar(context.local));
}

ui::Task run(const fx::SignOut& e, const Context& context) {
    return backend(e, e.base_url, std::nullopt, context.clients,
                   [](const api::ApiClient& c, const fx::SignOut& s) { return c.logout(s.refresh_token); });
}

ui::Task run(const fx::Resume& e, const Context& context) {
    // The session's own client token, not the one of the settings: the session may come from another install.
    return backend(e, e.settings.normalized_api_url(), std::nullopt, context.clients,
                   [](const api::ApiClient& c, const fx::Resume& r) {
                       return c.refresh(r.session.refresh_token, r.session.metadata.client_token);
                   },
                   with_cached_avatar(context.local));
}

ui::Task run(const fx::RefreshForLaunch& e, const Context& context) {
    // Uses the same client call as the restore, but with both tokens taken from the effect itself,
    // and without the cached picture.
    return backend(e, e.base_url, std::nullopt, context.clients,
                   [](const api::ApiClient& c, const fx::RefreshForLaunch& r) {
                       return c.refresh(r.refresh_token, r.client_token);
                   });
}

ui::Task run(const fx::FetchServers& e, const Context& context) {
    // Passing a token here makes `backend` attach it to the client before the call.
    return backend(e, e.base_url, e.access_token, context.clients,
                   [](const api::ApiClient& c, const fx::FetchServers&) { return c.get_servers(); });
}

ui::Task run(const fx::FetchServerDetail& e, const Context& context) {
    return backend(e, e.base_url, e.access_token, context.clients,
                   [](const api::ApiClient& c, const fx::FetchServerDetail& d) { return c.get_server_detail(d.slug); });
}

ui::Task run(const fx::FetchMonitoring& e, const Context& context) {
    return backend(e, e.base_url, std::nullopt, context.clients,
                   [](const api::ApiClient& c, const fx::FetchMonitoring&) { return c.get_monitoring(); });
}

ui::Task run(const fx::FetchDashboardNews& e, const Context& context) {
    return backend(e, e.base_url, std::nullopt, context.clients,
                   [](const api::ApiClient& c, const fx::FetchDashboardNews&) {
                       // Offset 0 asks for the start of the news list, so no page arithmetic is
                       // needed.
                       return c.get_news(fx::kDashboardNewsLimit, 0);
                   });
}

ui::Task run(const fx::FetchNewsPage& e, const Context& context) {
    return backend(e, e.base_url, std::nullopt, context.clients, [](const api::ApiClient& c, const fx::FetchNewsPage& p) {
        return c.get_news(fx::kNewsPageSize, news_offset(p.page));
    });
}

ui::Task run(const fx::FetchNewsArticle& e, const Context& context) {
    return backend(e, e.base_url, std::nullopt, context.clients,
                   [](const api::ApiClient& c, const fx::FetchNewsArticle& a) { return c.get_news_article(a.slug); });
}

}  // namespace qm::app::jobs
