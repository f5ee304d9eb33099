/*
 * Drives the launcher core on the test's thread, with scripted answers taking precedence over
 * default ones. Tasks can be run in two ways: settling answers local effects on the spot and
 * returns the remaining steps, while running until idle puts every message on an agenda and
 * delivers it by due time on the fake clock. Both feed answers back through the core's update and
 * share the scripts, the effect record and the lazily made local work. That local work belongs to
 * one boot and is dropped by the next.
 */
#include "app/harness.hpp"

#include <algorithm>

#include "app/backend_jobs.hpp"

namespace qm::test {

namespace fs = std::filesystem;
using platform::CredentialError;

Result<Unit, CredentialError> MemoryKeyring::set(std::string_view user, std::string_view secret) {
    secrets[std::string(user)] = std::string(secret);
    return ok();
}

// The map's transparent comparison lets the lookup use the view directly; a missing user is a
// NoEntry error, not an empty secret.
Result<std::string, CredentialError> MemoryKeyring::get(std::string_view user) {
    auto it = secrets.find(user);
    if (it == secrets.end()) return err(CredentialError{CredentialError::Kind::NoEntry, "no entry"});
    return it->second;
}

// Removing a user who has no entry is reported as NoEntry, so a second removal fails where the
// first succeeded.
Result<Unit, CredentialError> MemoryKeyring::remove(std::string_view user) {
    if (secrets.erase(std::string(user)) == 0) return err(CredentialError{CredentialError::Kind::NoEntry, "no entry"});
    return ok();
}

// The data folder and the keyring are declared before the two stores in the class, so they are
// already built when the stores are given them here.
Harness::Harness()
    : settings(config::LoadContext{data.path(), std::nullopt, std::nullopt}),
      sessions(session::SessionStore({data / "session.json", std::nullopt}, keyring)) {
    system.data = data.path();
}

// The fatal assertion leaves only this function: a failed write marks the test as failed, but the
// calling test goes on.
void Harness::write_settings(const config::LauncherConfig& s) {
    auto written = s.save_to(data / "config.toml");
    ASSERT_TRUE(written) << written.error().text();
}

// Saves through a separate store over the same file and keyring as the harness's own. The player
// id is derived from the name, so "Steve" is stored with the id "uuid-Steve".
void Harness::store_session(std::string_view player, std::string_view refresh_token, std::string_view client_token) {
    session::SignInAnswer answer{"access-1", std::string(refresh_token), std::string(client_token), "", "",
                                 "uuid-" + std::string(player), std::string(player)};
    auto saved = session::SessionStore({data / "session.json", std::nullopt}, keyring).save(answer);
    ASSERT_TRUE(saved) << saved.error().cause;
}

config::LauncherConfig Harness::settings_on_disk() const {
    auto text = read_file(data / "config.toml");
    auto read = config::from_toml(text, data.path());
    EXPECT_TRUE(read) << read.error().text();
    // An unreadable file fails the test and yields a default-constructed configuration, so the
    // caller still gets a value to compare.
    return read ? *read : config::LauncherConfig{};
}

config::LauncherConfig Harness::default_settings() const { return config::LauncherConfig::defaults_in(data.path()); }

// Called by boot and again when the local work is first needed, so the core and the jobs act on
// the same stores and fakes.
app::ports::Ports Harness::ports() {
    return app::ports::Ports{clock,
                             settings,
                             sessions,
                             server_settings_port ? *server_settings_port : server_settings,
                             tray,
                             shell,
                             game,
                             system,
                             recent_servers,
                             pictures,
                             presenter_port ? *presenter_port : presenter};
}

app::Task Harness::boot() {
    auto [launcher, first] = app::Launcher::boot(ports());
    launcher_.emplace(std::move(launcher));
    local_.reset();  // the local work goes through the ports of this boot
    // Moved explicitly, because a structured binding is not moved implicitly on return.
    return std::move(first);
}

template <class E>
app::Message Harness::local_answer(const E& effect) {
    // The script is stored type-erased under the effect's type, and the cast must name exactly the
    // function type that `script` stored; any other type would throw.
    if (auto it = scripts_.find(std::type_index(typeid(E))); it != scripts_.end())
        return effect.answer(std::any_cast<std::function<typename E::Output(const E&)>&>(it->second)(effect));
    if (!local_) local_ = std::make_shared<app::jobs::LocalWork>(ports());
    ui::Task job = app::jobs::run(effect, local_);
    // Work the runtime does at once has no job: the game's stop and the icon's hide have no answer, the icon's
    // show answers at once.
    if (job.is_none()) return app::msg::Noop{};
    // An answer that is already there is taken straight from the step; every other kind of step is
    // run as a job below.
    if (const auto* emit = std::get_if<ui::Task::Emit>(&job.steps().at(0)))
        if (const auto* m = emit->message.get<app::Message>()) return *m;
    return run_job(std::move(job));
}

// Only a finished sign-in or restore is completed, in place; any other message comes back
// unchanged.
app::Message Harness::with_cached_avatar(app::Message answer) {
    if (!local_) local_ = std::make_shared<app::jobs::LocalWork>(ports());
    if (auto* finished = std::get_if<app::msg::AuthFinished>(&answer)) app::jobs::read_cached_avatar(*finished, *local_);
    return answer;
}

// Puts a placeholder game in place when none is running, and keeps it until the tray's answers
// have been settled, as these pass through the core too. The earlier value is then restored,
// including the case of no game.
void Harness::show_tray_icon() {
    auto& s = app();
    const auto game = s.running_game;
    if (!game) s.running_game = app::RunningGame{"Alpha", clock.now(), 0, 1};
    (void)settle(s.show_tray());
    s.running_game = game;
}

// Boots on first use and discards the first task, so a test that wants those steps must call
// `boot` itself beforehand. The reference ends with the next boot, which replaces the launcher.
app::Launcher& Harness::app() {
    if (!launcher_) (void)boot();
    return *launcher_;
}

app::Task Harness::send(app::Message message) { return app().update(std::move(message)); }

// Gives the output of an effect that is not local work. The choice is made at compile time because
// each effect has its own output type, and a script wins even over the fake window.
template <class E>
typename E::Output Harness::output_of(const E& effect) {
    if (auto it = scripts_.find(std::type_index(typeid(E))); it != scripts_.end())
        return std::any_cast<std::function<typename E::Output(const E&)>&>(it->second)(effect);
    if constexpr (std::is_same_v<E, app::fx::QueryLatestWindow>) return window.id;
    else if constexpr (std::is_same_v<E, app::fx::QueryScaleFactor>) return window.scale_factor;
    else if constexpr (std::is_same_v<E, app::fx::CheckForUpdate>) return std::optional<app::UpdateInfo>();
    else if constexpr (std::is_same_v<E, app::fx::DownloadUpdate> || std::is_same_v<E, app::fx::CheckUpdateCandidate>)
        return err(std::string("unscripted"));
    // Unscripted pictures answer for their first address as a failed download.
    else if constexpr (std::is_same_v<E, app::fx::LoadContentImages>)
        return app::msg::ContentImageLoaded{effect.addresses.at(0), err(api::ApiError::connection())};
    else if constexpr (std::is_same_v<E, app::fx::PickGameFolder>) return std::nullopt;  // the dialog closed
    else if constexpr (std::is_same_v<E, app::fx::MoveGameFolder>) return migration::Finished{effect.to};
    else if constexpr (std::is_same_v<E, app::fx::SaveRecentServers>) return ok();
    else return err(api::ApiError::connection());
}

namespace {

// Turns a single step back into a task so that it can be batched again; the last branch takes the
// effects, the one kind of step not named above it.
app::Task task_of(app::Task::Step step) {
    return std::visit(
        [](auto& s) -> app::Task {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, app::Task::Emit>) return app::Task::done(std::move(s.message));
            else if constexpr (std::is_same_v<S, app::Task::Delay>) return app::Task::delay(s.after, std::move(s.message));
            else if constexpr (std::is_same_v<S, app::Task::Window>) return app::Task::window(s.command);
            else if constexpr (std::is_same_v<S, app::Task::Widget>) return app::Task::widget(std::move(s.operation));
            else if constexpr (std::is_same_v<S, app::Task::ClipboardWrite>) return app::Task::write_clipboard(std::move(s.text));
            else return app::Task::effect(std::move(s));
        },
        step);
}

}  // namespace

// Replaces each local effect by whatever its answer leads to, at the same position and
// recursively. With steps A, L, B, where L is local and its answer leads to C, the result is A, C,
// B. Emitted and delayed messages are kept as steps and not delivered.
app::Task Harness::settle(app::Task task) {
    std::vector<app::Task> left;
    for (auto& step : std::move(task).take_steps()) {
        if (const auto* effect = std::get_if<app::fx::Effect>(&step)) {
            std::optional<app::Message> answer = std::visit(
                [&](const auto& e) -> std::optional<app::Message> {
                    if constexpr (app::jobs::Local<std::decay_t<decltype(e)>>) return local_answer(e);
                    else return std::nullopt;
                },
                *effect);
            if (answer) {
                // Recorded before the answer is sent, so effects that this answer triggers come
                // later in the record.
                effects_run.push_back(*effect);
                left.push_back(settle(send(std::move(*answer))));
                continue;
            }
        }
        left.push_back(task_of(std::move(step)));
    }
    return app::Task::batch(std::move(left));
}

void Harness::schedule(app::Task task) {
    // Read once, so all steps of the task count from the same instant.
    const app::Instant now = clock.now();
    for (auto& step : std::move(task).take_steps()) {
        std::visit(
            [&](auto& s) {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, app::Task::Emit>) {
                    agenda_.push_back({now, next_order_++, std::move(s.message)});
                } else if constexpr (std::is_same_v<S, app::Task::Delay>) {
                    agenda_.push_back({now + s.after, next_order_++, std::move(s.message)});
                } else if constexpr (std::is_same_v<S, app::Task::Window>) {
                    // Window, widget and clipboard steps are only recorded; they put nothing on
                    // the agenda.
                    window_commands.push_back(s.command);
                } else if constexpr (std::is_same_v<S, app::Task::Widget>) {
                    widget_operations.push_back(s.operation);
                } else if constexpr (std::is_same_v<S, app::Task::ClipboardWrite>) {
                    clipboard.push_back(s.text);
                } else {
                    effects_run.push_back(s);
                    std::visit(
                        [&](const auto& effect) {
                            using E = std::decay_t<decltype(effect)>;
                            if constexpr (std::is_same_v<E, app::fx::LaunchPipeline>) {
                                // All events share one due time and are kept in sequence by their
                                // rising order numbers, with the end of the stream last.
                                for (const auto& event : pipeline_events)
                                    agenda_.push_back({now, next_order_++, effect.answer(event)});
                                agenda_.push_back({now, next_order_++, effect.ended()});
                            } else if constexpr (app::jobs::Local<E>) {
                                // The work is done now, while scheduling; only its answer waits
                                // for its turn on the agenda.
                                agenda_.push_back({now, next_order_++, local_answer(effect)});
                            } else if constexpr (std::is_same_v<E, app::fx::SignIn> || std::is_same_v<E, app::fx::Resume>) {
                                agenda_.push_back({now, next_order_++, with_cached_avatar(effect.answer(output_of(effect)))});
                            } else {
                                agenda_.push_back({now, next_order_++, effect.answer(output_of(effect))});
                            }
                        },
                        s);
                }
            },
            step);
    }
}

void Harness::run_until_idle(app::Task task) {
    schedule(std::move(task));
    for (int handled = 0; !agenda_.empty(); ++handled) {
        // Bounds a core that keeps producing messages, such as a delay that re-arms itself. The
        // agenda is cleared so that a later run does not inherit the leftovers.
        if (handled == 10000) {
            ADD_FAILURE() << "the core did not come to rest after 10,000 messages";
            agenda_.clear();
            return;
        }
        // Earliest due first, then first queued. A 100 ms delay queued before an immediate message
        // is therefore delivered after it.
        auto next = std::min_element(agenda_.begin(), agenda_.end(), [](const Pending& a, const Pending& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        // Moved out before the erase, and erased before the send, since scheduling the follow-up
        // appends to the same vector.
        Pending pending = std::move(*next);
        agenda_.erase(next);
        // The clock only moves forward, and does so before the update: a 100 ms delay started by a
        // message due at 100 ms falls due at 200 ms.
        if (pending.due > clock.now()) clock.set(pending.due);
        // Copied here because the next line moves the message away.
        delivered.push_back(pending.message);
        schedule(send(std::move(pending.message)));
    }
}

}  // namespace qm::test
