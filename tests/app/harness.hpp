// The application core on fakes, for tests written in messages: a temporary data folder with the real settings
// and session files behind a fake credential store, and fakes for the clock, the shell, the tray, the game,
// the system, the recently played servers and the pictures. `send` hands one message to `update`; `only` and
// `count` read the effects of a task; `answer` feeds an effect's output back through its own mapping; `settle`
// does a task's local work through the product's jobs over those stores and fakes; and `run_until_idle` runs a
// task's steps against a scripted back end, a fake window and the same local work, feeding every answer,
// emitted and delayed message back in order (a delay advances the fake clock).
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "support/fake_ports.hpp"
#include "app/core/launcher.hpp"
#include "app/runtime/jobs/local_work.hpp"
#include "app/runtime/product_ports.hpp"
#include "support/support.hpp"

namespace qm::test {

// A credential store in memory.
class MemoryKeyring final : public session::Keyring {
public:
    std::map<std::string, std::string, std::less<>> secrets;

    Result<Unit, platform::CredentialError> open(std::string_view) override { return ok(); }
    Result<Unit, platform::CredentialError> set(std::string_view user, std::string_view secret) override;
    Result<std::string, platform::CredentialError> get(std::string_view user) override;
    Result<Unit, platform::CredentialError> remove(std::string_view user) override;
};

class Harness {
public:
    Harness();

    // ---- before boot ----
    void write_settings(const config::LauncherConfig& settings);
    // A remembered sign-in of this player, with these tokens.
    void store_session(std::string_view player, std::string_view refresh_token = "refresh-1",
                       std::string_view client_token = "session-client-token");
    // Settings that read back from the file ("config.toml" of the data folder).
    config::LauncherConfig settings_on_disk() const;
    // Default settings of the data folder (the game folder inside it).
    config::LauncherConfig default_settings() const;

    // ---- the core ----
    app::Task boot();
    app::Launcher& app();
    app::Task send(app::Message message);

    // The one effect of that type in the task (a test failure when there are none or several).
    template <class E>
    E only(const app::Task& task) {
        std::vector<E> found = all<E>(task);
        if (found.size() != 1) {
            ADD_FAILURE() << "expected one effect of the type, found " << found.size() << " in " << task;
            return E{};
        }
        return found.front();
    }
    template <class E>
    std::size_t count(const app::Task& task) {
        return all<E>(task).size();
    }
    template <class E>
    static std::vector<E> all(const app::Task& task) {
        std::vector<E> found;
        for (const auto& step : task.steps())
            if (const auto* effect = std::get_if<app::fx::Effect>(&step))
                if (const auto* e = std::get_if<E>(effect)) found.push_back(*e);
        return found;
    }

    // Hands the effect's output back as the message that answers it.
    template <class E>
    app::Task answer(const E& effect, typename E::Output output) {
        return send(effect.answer(std::move(output)));
    }

    // The task with its local work done (the settings and session stores, the per-server settings, the
    // avatar cache, the shell, the game's stop, the swap, the logos) by the product's own jobs over the
    // harness's stores and fakes: each such effect's answer is handed back, and what it leads to joins the
    // task in its place, until only other steps are left.
    app::Task settle(app::Task task);
    // `send`, settled.
    app::Task send_settled(app::Message message) { return settle(send(std::move(message))); }
    // A sign-in's or a restore's answer completed as its job completes it: with what the avatar cache holds for
    // the player (`run_until_idle` does this itself).
    app::Message with_cached_avatar(app::Message answer);
    // The tray icon shown, as a game's start leaves it (the window steps of its answer dropped; `running_game`
    // as it was).
    void show_tray_icon();

    // ---- running tasks ----
    // The answer to every effect of that type from now on (unscripted back-end calls fail as an unreachable back
    // end would, with ApiError::Connection; the update check finds nothing; the update's download and health check
    // fail with the text "unscripted"; the folder dialog is closed; a move of the game folder finishes at once in
    // the new folder; the recent servers save).
    template <class E>
    void script(std::function<typename E::Output(const E&)> reply) {
        scripts_[std::type_index(typeid(E))] = std::move(reply);
    }
    template <class E>
    void script(typename E::Output output) {
        script<E>([output](const E&) { return output; });
    }

    // The fake window the queries answer from.
    struct Window {
        app::WindowId id = 7;
        float scale_factor = 1.25f;
    } window;

    // The events every launch pipeline run by `run_until_idle` sends before its stream ends (none: it just ends).
    std::vector<runner::LaunchEvent> pipeline_events;

    // Runs the task's steps and everything they lead to until nothing is left to do.
    void run_until_idle(app::Task task);

    // What `run_until_idle` saw, in order.
    std::vector<app::Message> delivered;
    std::vector<ui::WindowCommand> window_commands;
    std::vector<ui::WidgetOperation> widget_operations;
    std::vector<std::string> clipboard;
    std::vector<app::fx::Effect> effects_run;

    TempDir data;
    MemoryKeyring keyring;
    app::ports::SettingsFile settings;
    app::ports::SessionStore sessions;
    app::fake::Clock clock;
    app::fake::ServerSettings server_settings;
    // The per-server settings the core is booted with; null: the fake above. Set before `boot`.
    app::ports::ServerSettings* server_settings_port = nullptr;
    app::fake::Tray tray;
    app::fake::Shell shell;
    app::fake::Game game;
    app::fake::System system;
    app::fake::RecentServers recent_servers;
    app::fake::Pictures pictures;
    app::PlainPresenter presenter;
    // The presentation the core is booted with; null: the plain one above. Set before `boot`.
    const app::Presenter* presenter_port = nullptr;

private:
    struct Pending {
        app::Instant due;
        std::uint64_t order;
        app::Message message;
    };
    void schedule(app::Task task);
    app::ports::Ports ports();
    template <class E>
    typename E::Output output_of(const E& effect);
    // The answer of a local effect: scripted, or from the product's own job over the harness's stores and
    // fakes, run here on the test's thread.
    template <class E>
    app::Message local_answer(const E& effect);

    std::map<std::type_index, std::any> scripts_;
    std::vector<Pending> agenda_;
    std::uint64_t next_order_ = 0;
    std::optional<app::Launcher> launcher_;
    std::shared_ptr<app::jobs::LocalWork> local_;
};

}  // namespace qm::test
