// The jobs of the local work: the settings file, the session store and its keyring, the per-server settings,
// the avatar cache, the user's programs (links and folders), the game's stop, the tray icon, the self-update's
// swap and the logos. Each runs through the product's ports on the pool for blocking work, so that a keyring
// prompt or a slow disk never holds the GUI thread; the game's stop and the icon's show and hide are done at
// once instead, on the thread that runs the effect (a kill never waits; the icon is a GUI object). The writes
// to one store run one at a time and in the order their effects were made (a lane per store): two saves of the
// settings never land in the wrong order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/effects.hpp"
#include "app/core/ports.hpp"
#include "ui/task.hpp"

namespace qm::app::jobs {

// Turns, in the order they were handed out: a job takes its ticket when its effect becomes a job (on the GUI
// thread, in the order of the tasks) and waits for its turn on the pool. A turn that never comes (a job dropped
// unrun when the program ends) holds the next ones for `kLaneGiveUp` at most.
class Lane {
public:
    static constexpr std::chrono::seconds kLaneGiveUp{30};

    std::uint64_t ticket();
    // Runs `work` in the ticket's turn and returns its result.
    template <class F>
    auto in_turn(std::uint64_t ticket, F&& work) {
        wait_for_turn(ticket);
        struct Next {
            Lane& lane;
            ~Next() { lane.finish_turn(); }
        } next{*this};
        return work();
    }

private:
    void wait_for_turn(std::uint64_t ticket);
    void finish_turn();

    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t issued_ = 0;
    std::uint64_t serving_ = 0;
};

// The ports the jobs work through, the lanes of the stores, and the tray icon while it is shown (touched on
// the GUI thread only, where its jobs run).
struct LocalWork {
    explicit LocalWork(ports::Ports p) : ports(p) {}
    ports::Ports ports;
    Lane settings;
    Lane sessions;
    Lane server_settings;
    Lane avatars;
    std::unique_ptr<ports::TrayIcon> icon;
};

// What the avatar cache holds for the player that `answer` signed in (nothing for a failed sign-in), filed in
// the answer. Called by the sign-in's and the restore's jobs, on the pool.
void read_cached_avatar(msg::AuthFinished& answer, LocalWork& local);

// The folder an OpenFolder opens: the first candidate that is a folder, else the fallback.
std::filesystem::path chosen_folder(const fx::OpenFolder& effect, ports::Shell& shell);

ui::Task run(const fx::SaveSettings& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::SaveSession& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::ClearSession& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::LoadSession& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::SaveServerSettings& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::LoadServerSettings& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::SaveAvatar& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::OpenUrl& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::OpenFolder& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::StopGame& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::InstallUpdate& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::LoadLogos& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::ShowTrayIcon& e, const std::shared_ptr<LocalWork>& local);
ui::Task run(const fx::HideTrayIcon& e, const std::shared_ptr<LocalWork>& local);

// The effects these jobs run.
template <class E>
concept Local = requires(const E& e, const std::shared_ptr<LocalWork>& local) { run(e, local); };

}  // namespace qm::app::jobs
