#include "app/effect_runner.hpp"

#include <atomic>
#include <chrono>

namespace qm::app {

namespace {

// A back-end call: a client of its own for `base_url` (with the bearer token when one is given), the call, and
// the effect's answer. A throwing job answers as an unreachable back end does.
template <class E, class Call>
ui::Task backend(const E& effect, std::string base_url, std::optional<std::string> token,
                 const api::ClientOptions& clients, Call call) {
    return ui::Task::perform_blocking(
        [effect, base_url = std::move(base_url), token = std::move(token), clients, call]() -> ui::Message {
            auto client = api::ApiClient::create(base_url, clients);
            if (!client) return to_ui(effect.answer(err(std::move(client).error())));
            if (token) return to_ui(effect.answer(call(std::move(*client).with_auth(*token), effect)));
            return to_ui(effect.answer(call(*client, effect)));
        },
        [effect](std::string) { return to_ui(effect.answer(err(api::ApiError::connection()))); });
}

ui::Task widget(ui::WidgetOperation op) {
    using Kind = ui::WidgetOperation::Kind;
    switch (op.kind) {
        case Kind::Focus: return ui::Task::focus(std::move(op.id));
        case Kind::FocusNext: return ui::Task::focus_next();
        case Kind::FocusPrevious: return ui::Task::focus_previous();
        case Kind::Unfocus: return ui::Task::unfocus();
        case Kind::ScrollBy: return ui::Task::scroll_by(std::move(op.id), op.amount);
        case Kind::SnapTo: return ui::Task::snap_to(std::move(op.id), op.amount);
    }
    return {};
}

// How often the stream of a launch looks whether the program is ending while it waits for the next event.
constexpr std::chrono::milliseconds kLaunchStopCheck{100};

struct Effects {
    const api::ClientOptions& clients;
    const runner::LaunchStages& stages;

    ui::Task operator()(const fx::Resume& e) const {
        // The session's own client token, not the one of the settings: the session may come from another install.
        return backend(e, e.settings.normalized_api_url(), std::nullopt, clients,
                       [](const api::ApiClient& c, const fx::Resume& r) {
                           return c.refresh(r.session.refresh_token, r.session.metadata.client_token);
                       });
    }
    ui::Task operator()(const fx::FetchServers& e) const {
        return backend(e, e.base_url, e.access_token, clients,
                       [](const api::ApiClient& c, const fx::FetchServers&) { return c.get_servers(); });
    }
    ui::Task operator()(const fx::FetchDashboardNews& e) const {
        return backend(e, e.base_url, std::nullopt, clients, [](const api::ApiClient& c, const fx::FetchDashboardNews&) {
            return c.get_news(fx::kDashboardNewsLimit, 0);
        });
    }
    ui::Task operator()(const fx::CheckForUpdate&) const {
        // Until the self-update exists the check finds no newer version.
        return ui::Task::done(to_ui(fx::CheckForUpdate::answer(std::optional<UpdateInfo>())));
    }
    ui::Task operator()(const fx::QueryLatestWindow&) const {
        return ui::Task::window_info(
            [](const ui::WindowInfo& info) { return to_ui(fx::QueryLatestWindow::answer(info.id)); });
    }
    ui::Task operator()(const fx::QueryScaleFactor&) const {
        return ui::Task::window_info(
            [](const ui::WindowInfo& info) { return to_ui(fx::QueryScaleFactor::answer(info.scale_factor)); });
    }
    ui::Task operator()(const fx::RefreshForLaunch& e) const {
        return backend(e, e.base_url, std::nullopt, clients, [](const api::ApiClient& c, const fx::RefreshForLaunch& r) {
            return c.refresh(r.refresh_token, r.client_token);
        });
    }
    ui::Task operator()(const fx::LaunchPipeline& e) const {
        // The stream lasts as long as the game, so it has a thread of its own. When the program ends the
        // launch is cancelled and the stream returns at once: the exit waits for no stage and no game.
        return ui::Task::long_stream(
            [e, stages = stages](const ui::Sink& sink) mutable {
                runner::LaunchStream stream = runner::start_launch_pipeline(e.params, e.cancel, std::move(stages));
                const std::stop_token stop = sink.stop_token();
                while (!stop.stop_requested()) {
                    if (auto event = stream.next_for(kLaunchStopCheck)) sink(to_ui(e.answer(std::move(*event))));
                    else if (stream.finished()) break;
                }
                if (stop.stop_requested()) {
                    e.cancel->store(true, std::memory_order_relaxed);
                    return;
                }
                sink(to_ui(e.ended()));
            },
            [e](std::string) { return to_ui(e.ended()); });
    }
    ui::Task operator()(const fx::SaveRecentServers& e) const {
        return ui::Task::perform_blocking(
            [servers = e.servers]() { return to_ui(fx::SaveRecentServers::answer(recent_servers::RecentServers::save(servers))); },
            [](std::string error) { return to_ui(fx::SaveRecentServers::answer(err(std::move(error)))); });
    }
};

}  // namespace

ui::Task EffectRunner::run(Task task) const {
    std::vector<ui::Task> steps;
    for (auto& step : std::move(task).take_steps()) {
        steps.push_back(std::visit(
            [&](auto& s) -> ui::Task {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, Task::Emit>) return ui::Task::done(to_ui(std::move(s.message)));
                else if constexpr (std::is_same_v<S, Task::Delay>) return ui::Task::delay(s.after, to_ui(std::move(s.message)));
                else if constexpr (std::is_same_v<S, Task::Window>) return ui::Task::window(s.command);
                else if constexpr (std::is_same_v<S, Task::Widget>) return widget(std::move(s.operation));
                else if constexpr (std::is_same_v<S, Task::ClipboardWrite>) return ui::Task::write_clipboard(std::move(s.text));
                else return std::visit(Effects{clients_, stages_}, s);
            },
            step));
    }
    return ui::Task::batch(std::move(steps));
}

}  // namespace qm::app
