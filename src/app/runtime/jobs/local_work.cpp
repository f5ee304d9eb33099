#include "app/runtime/jobs/local_work.hpp"

#include <fmt/format.h>

#include "common/log.hpp"

namespace qm::app::jobs {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

// The output of a job that threw, as each effect's own failure.
fx::SaveSettings::Output failed(const fx::SaveSettings&, std::string text) {
    return err(config::ConfigError{config::ConfigError::Kind::Io, config::IoError::general(std::move(text)), {}, {}});
}
template <class E>
    requires std::is_same_v<typename E::Output, Result<Unit, session::SessionError>> ||
             std::is_same_v<typename E::Output, fx::LoadSession::Output>
typename E::Output failed(const E&, std::string text) {
    return err(session::SessionError{session::SessionError::Kind::Io, std::move(text)});
}
fx::SaveServerSettings::Output failed(const fx::SaveServerSettings&, std::string text) {
    return err(config::IoError::general(std::move(text)));
}
// A server whose settings cannot be read has the defaults: no optional mod switched.
fx::LoadServerSettings::Output failed(const fx::LoadServerSettings&, std::string) { return config::ServerConfig{}; }
// The cache logs the failures it reports; a throw has no answer that would.
Unit failed(const fx::SaveAvatar& e, std::string text) {
    log.warn(fmt::format("Не удалось сохранить аватар {}: {}", e.player, text));
    return Unit{};
}
Result<Unit, std::string> failed(const fx::OpenUrl&, std::string text) { return err(std::move(text)); }
Result<Unit, std::string> failed(const fx::OpenFolder&, std::string text) { return err(std::move(text)); }
std::string failed(const fx::InstallUpdate&, std::string text) { return text; }

// One job on the pool for blocking work answering with the effect's message; a throw answers as its failure.
template <class E, class Work>
ui::Task blocking(const E& effect, std::shared_ptr<LocalWork> local, Work work) {
    return ui::Task::perform_blocking(
        [effect, local = std::move(local), work]() -> ui::Message { return to_ui(effect.answer(work(*local, effect))); },
        [effect](std::string text) { return to_ui(effect.answer(failed(effect, std::move(text)))); });
}

// The same in the store's lane: its turn is taken now, in the order of the effects.
template <class E, class Work>
ui::Task in_lane(const E& effect, std::shared_ptr<LocalWork> local, Lane LocalWork::*lane, Work work) {
    const std::uint64_t ticket = ((*local).*lane).ticket();
    return ui::Task::perform_blocking(
        [effect, local = std::move(local), lane, ticket, work]() -> ui::Message {
            return to_ui(effect.answer(((*local).*lane).in_turn(ticket, [&] { return work(*local, effect); })));
        },
        [effect](std::string text) { return to_ui(effect.answer(failed(effect, std::move(text)))); });
}

}  // namespace

std::uint64_t Lane::ticket() {
    std::lock_guard lock(mutex_);
    return issued_++;
}

void Lane::wait_for_turn(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    if (!turn_.wait_for(lock, kLaneGiveUp, [&] { return serving_ >= ticket; }))
        log.warn(fmt::format("Local work waited {} s for an earlier job of its store; going on", kLaneGiveUp.count()));
}

void Lane::finish_turn() {
    {
        std::lock_guard lock(mutex_);
        ++serving_;
    }
    turn_.notify_all();
}

std::filesystem::path chosen_folder(const fx::OpenFolder& effect, ports::Shell& shell) {
    for (const auto& folder : effect.candidates)
        if (shell.folder_exists(folder)) return folder;
    return effect.fallback;
}

ui::Task run(const fx::SaveSettings& e, const std::shared_ptr<LocalWork>& local) {
    return in_lane(e, local, &LocalWork::settings,
                   [](LocalWork& w, const fx::SaveSettings& s) { return w.ports.settings.save(s.settings); });
}

ui::Task run(const fx::SaveSession& e, const std::shared_ptr<LocalWork>& local) {
    return in_lane(e, local, &LocalWork::sessions,
                   [](LocalWork& w, const fx::SaveSession& s) -> fx::SaveSession::Output {
                       if (s.only_replacing) {
                           // Nothing remembered (or nothing readable): nothing to keep up to date.
                           auto stored = w.ports.sessions.load();
                           if (!stored || !stored->has_value()) return ok();
                       }
                       return w.ports.sessions.save(s.signed_in);
                   });
}

ui::Task run(const fx::ClearSession& e, const std::shared_ptr<LocalWork>& local) {
    return in_lane(e, local, &LocalWork::sessions,
                   [](LocalWork& w, const fx::ClearSession&) { return w.ports.sessions.clear(); });
}

ui::Task run(const fx::LoadSession& e, const std::shared_ptr<LocalWork>& local) {
    return in_lane(e, local, &LocalWork::sessions,
                   [](LocalWork& w, const fx::LoadSession&) { return w.ports.sessions.load(); });
}

ui::Task run(const fx::SaveServerSettings& e, const std::shared_ptr<LocalWork>& local) {
    return in_lane(e, local, &LocalWork::server_settings, [](LocalWork& w, const fx::SaveServerSettings& s) {
        return w.ports.server_settings.save(s.settings, s.game_dir, s.slug);
    });
}

ui::Task run(const fx::LoadServerSettings& e, const std::shared_ptr<LocalWork>& local) {
    return in_lane(e, local, &LocalWork::server_settings, [](LocalWork& w, const fx::LoadServerSettings& l) {
        return w.ports.server_settings.load_or_default(l.game_dir, l.slug, l.recommended_ram_gb);
    });
}

ui::Task run(const fx::SaveAvatar& e, const std::shared_ptr<LocalWork>& local) {
    return in_lane(e, local, &LocalWork::avatars, [](LocalWork& w, const fx::SaveAvatar& a) {
        w.ports.pictures.save_avatar(a.player, a.bytes, a.url, a.etag);
        return Unit{};
    });
}

ui::Task run(const fx::OpenUrl& e, const std::shared_ptr<LocalWork>& local) {
    return blocking(e, local, [](LocalWork& w, const fx::OpenUrl& o) { return w.ports.shell.open_url(o.url); });
}

ui::Task run(const fx::OpenFolder& e, const std::shared_ptr<LocalWork>& local) {
    return blocking(e, local, [](LocalWork& w, const fx::OpenFolder& o) {
        const std::filesystem::path folder = chosen_folder(o, w.ports.shell);
        w.ports.shell.create_folders(folder);
        return w.ports.shell.open_folder(folder);
    });
}

ui::Task run(const fx::StopGame& e, const std::shared_ptr<LocalWork>& local) {
    // At once, on the thread that runs the effect: a kill signal never waits, and a job on the pool could be
    // dropped unrun by the exit that so often follows the stop in the same task (the game would outlive us).
    local->ports.game.stop(e.pid);
    return {};
}

ui::Task run(const fx::InstallUpdate& e, const std::shared_ptr<LocalWork>& local) {
    // On success the swap starts the new build and ends this process inside the job, so it waits first for the
    // writes to the launcher's files that were asked for before it: its turn in every store's lane, taken now.
    // The lanes are held until the process ends; a failed swap gives them back.
    struct Turns {
        std::uint64_t settings, sessions, server_settings, avatars;
    };
    const Turns turns{local->settings.ticket(), local->sessions.ticket(), local->server_settings.ticket(),
                      local->avatars.ticket()};
    return blocking(e, local, [turns](LocalWork& w, const fx::InstallUpdate& u) {
        return w.settings.in_turn(turns.settings, [&] {
            return w.sessions.in_turn(turns.sessions, [&] {
                return w.server_settings.in_turn(turns.server_settings, [&] {
                    return w.avatars.in_turn(turns.avatars,
                                             [&] { return w.ports.system.install_update(u.candidate, u.md5); });
                });
            });
        });
    });
}

ui::Task run(const fx::LoadLogos& e, const std::shared_ptr<LocalWork>& local) {
    return ui::Task::perform_blocking(
        [e, local]() -> ui::Message { return to_ui(fx::LoadLogos::answer(local->ports.pictures.logos(e.scale_factor))); },
        [](std::string text) {
            // The logos drawn before stay.
            log.warn(fmt::format("Не удалось подготовить логотипы: {}", text));
            return to_ui(msg::Noop{});
        });
}

ui::Task run(const fx::ShowTrayIcon& e, const std::shared_ptr<LocalWork>& local) {
    // At once, on the GUI thread that runs the effect: the icon is a GUI object.
    if (!local->icon) {
        auto started = local->ports.tray.start(e.sender);
        if (!started) return ui::Task::done(to_ui(e.answer(err(std::move(started).error()))));
        local->icon = std::move(started).value();
    }
    return ui::Task::done(to_ui(e.answer(ok())));
}

ui::Task run(const fx::HideTrayIcon&, const std::shared_ptr<LocalWork>& local) {
    local->icon.reset();
    return {};
}

void read_cached_avatar(msg::AuthFinished& answer, LocalWork& local) {
    if (!answer.result) return;
    const std::string& name = answer.result->profile.name;
    answer.cached_avatar = local.ports.pictures.cached_avatar(name);
    if (auto meta = local.ports.pictures.cached_avatar_meta(name)) answer.cached_avatar_etag = std::move(meta->etag);
}

}  // namespace qm::app::jobs
