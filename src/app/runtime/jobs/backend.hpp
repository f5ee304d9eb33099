// The jobs of the back-end calls: the account (sign-in, sign-out, the restore of a remembered session, the
// refresh before a launch), the server catalogue and a server's page, the monitoring figures and the news.
//
// How they run:
//   - each call builds a client of its own for the address its effect carries, with the context's client
//     options, and runs on the pool for blocking work;
//   - the answer is the effect's own message; a client that cannot be built answers at once with
//     ApiError::Connection, and a job that throws answers as an unreachable back end does, so that no answer
//     is ever missing;
//   - only the catalogue and a server's page carry the player's bearer token: none of the account calls does;
//   - a sign-in's and a restore's answer also carry the player's cached head picture, read from the avatar cache
//     of the context's local work on the pool, beside the call.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/core/effects.hpp"
#include "app/runtime/jobs/context.hpp"
#include "ui/task.hpp"

namespace qm::app::jobs {

ui::Task run(const fx::SignIn& e, const Context& context);
ui::Task run(const fx::SignOut& e, const Context& context);
ui::Task run(const fx::Resume& e, const Context& context);
ui::Task run(const fx::RefreshForLaunch& e, const Context& context);
ui::Task run(const fx::FetchServers& e, const Context& context);
ui::Task run(const fx::FetchServerDetail& e, const Context& context);
ui::Task run(const fx::FetchMonitoring& e, const Context& context);
ui::Task run(const fx::FetchDashboardNews& e, const Context& context);
ui::Task run(const fx::FetchNewsPage& e, const Context& context);
ui::Task run(const fx::FetchNewsArticle& e, const Context& context);

// A back-end call (the head check of jobs/pictures.hpp is one too): a client of its own for `base_url` (with the
// bearer token when one is given), the call, and the effect's answer. A throwing job answers as an unreachable
// back end does. `finish` completes a successful call's answer (nothing by default).
template <class E, class Call, class Finish = void (*)(Message&)>
ui::Task backend(const E& effect, std::string base_url, std::optional<std::string> token,
                 const api::ClientOptions& clients, Call call, Finish finish = [](Message&) {}) {
    return ui::Task::perform_blocking(
        [effect, base_url = std::move(base_url), token = std::move(token), clients, call, finish]() -> ui::Message {
            auto client = api::ApiClient::create(base_url, clients);
            if (!client) return to_ui(effect.answer(err(std::move(client).error())));
            Message answer = token ? effect.answer(call(std::move(*client).with_auth(*token), effect))
                                   : effect.answer(call(*client, effect));
            finish(answer);
            return to_ui(std::move(answer));
        },
        [effect](std::string) { return to_ui(effect.answer(err(api::ApiError::connection()))); });
}

}  // namespace qm::app::jobs
