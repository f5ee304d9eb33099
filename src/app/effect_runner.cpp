/*
 * Turns the core's task into one task for the GUI loop. `run` takes the steps out of the core's
 * task, maps the GUI steps straight to their `ui::Task` counterparts and hands an effect to
 * `Effects`, where the overload for its type decides how the work runs: as a blocking job, as a
 * long stream, or with no job of its own. Whatever comes out goes through the effect's own
 * `answer` and then `to_ui`, so the core meets results as plain messages. Jobs work on copies of
 * their inputs and never touch the launcher's state.
 */
#include "app/effect_runner.hpp"

#include <chrono>

#include "app/folder_picker.hpp"

namespace qm::app {

namespace {

// A back-end call: a client of its own for `base_url` (with the bearer token when one is given), the call, and
// the effect's answer. A throwing job answers as an unreachable back end does.
template <class E, class Call>
ui::Task backend(const E& effect, std::string base_url, std::optional<std::string> token,
                 const api::ClientOptions& clients, Call call) {
    // Everything is captured by value, `clients` included although it comes in as a reference: the
    // job may run after this call has returned and the `Effects` object is gone.
    return ui::Task::perform_blocking(
        [effect, base_url = std::move(base_url), token = std::move(token), clients, call]() -> ui::Message {
            auto client = api::ApiClient::create(base_url, clients);
            // Failing to build the client takes the same path as a failed call: the error becomes
            // the effect's answer and no request is made.
            if (!client) return to_ui(E::answer(err(std::move(client).error())));
            // The test is for presence, not content: a token that is present but empty still goes
            // through `with_auth`.
            if (token) return to_ui(E::answer(call(std::move(*client).with_auth(*token), effect)));
            return to_ui(E::answer(call(*client, effect)));
        },
        [](std::string) { return to_ui(E::answer(err(api::ApiError::connection()))); });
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
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // can warn when a new kind lacks its case.
    return {};
}

// Needs one overload for each alternative of `fx::Effect`; the visit in `run` does not compile
// when one is missing. The object lives only for that visit, so holding the options by reference
// is enough.
struct Effects {
    const api::ClientOptions& clients;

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
    ui::Task operator()(const fx::PickGameFolder&) const {
        // The dialog stays open as long as the player likes: the wait gets a thread of its own.
        return ui::Task::long_stream(
            [](const ui::Sink& sink) {
                // The stop token goes along so that the picker can learn that the stream was
                // dropped. A closed dialog and a throwing one both answer with no folder.
                auto folder = pick_folder(kGameFolderDialogTitle, sink.stop_token());
                sink(to_ui(fx::PickGameFolder::answer(std::move(folder))));
            },
            [](std::string) { return to_ui(fx::PickGameFolder::answer(std::nullopt)); });
    }
    ui::Task operator()(const fx::MoveGameFolder& e) const {
        // Every event on its own message, in order. When the program ends the stream is dropped, which stops
        // the move between two files.
        return ui::Task::long_stream(
            [e](const ui::Sink& sink) {
                using namespace std::chrono_literals;
                auto events = migration::start_game_dir_migration(e.from, e.to, e.data_dir);
                // The stop request is looked at once per turn, and a turn without an event waits
                // at most 100 ms, so a quiet move still notices the program's end quickly.
                while (!sink.stop_token().stop_requested()) {
                    // `finished` is asked only after a wait that brought nothing, so events
                    // already waiting are delivered before the loop ends.
                    if (auto event = events.next_for(100ms)) sink(to_ui(fx::MoveGameFolder::answer(std::move(*event))));
                    else if (events.finished()) return;
                }
            },
            [](std::string error) {
                // An exception also becomes a `Finished` event, so the core still gets a closing
                // event for the move.
                return to_ui(fx::MoveGameFolder::answer(migration::Finished{err(std::move(error))}));
            });
    }
    ui::Task operator()(const fx::SaveRecentServers& e) const {
        // The lambda is mutable so that its copy of the list can really be moved into `save`; in a
        // const one the move would turn into another copy.
        return ui::Task::perform_blocking(
            [list = e.list]() mutable { return to_ui(fx::SaveRecentServers::answer(recent_servers::RecentServers::save(std::move(list)))); },
            [](std::string error) { return to_ui(fx::SaveRecentServers::answer(err(std::move(error)))); });
    }
};

}  // namespace

ui::Task EffectRunner::run(Task task) const {
    std::vector<ui::Task> steps;
    for (auto& step : std::move(task).take_steps()) {
        // The steps are visited as non-const references so that messages, texts and widget ids can
        // be moved out of them.
        steps.push_back(std::visit(
            [&](auto& s) -> ui::Task {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, Task::Emit>) return ui::Task::done(to_ui(std::move(s.message)));
                else if constexpr (std::is_same_v<S, Task::Delay>) return ui::Task::delay(s.after, to_ui(std::move(s.message)));
                else if constexpr (std::is_same_v<S, Task::Window>) return ui::Task::window(s.command);
                else if constexpr (std::is_same_v<S, Task::Widget>) return widget(std::move(s.operation));
                else if constexpr (std::is_same_v<S, Task::ClipboardWrite>) return ui::Task::write_clipboard(std::move(s.text));
                else return std::visit(Effects{clients_}, s);
            },
            step));
    }
    // A core task without steps gives a batch of an empty vector.
    return ui::Task::batch(std::move(steps));
}

}  // namespace qm::app
