#include "app/runtime/jobs/launch.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "app/runtime/folder_picker.hpp"
#include "runner/launch_pipeline.hpp"

namespace qm::app::jobs {

namespace {

// How often the stream of a launch looks whether the program is ending while it waits for the next event.
constexpr std::chrono::milliseconds kLaunchStopCheck{100};

}  // namespace

ui::Task run(const fx::LaunchPipeline& e, const Context& context) {
    // The stream lasts as long as the game, so it has a thread of its own. When the program ends the
    // launch is cancelled and the stream returns at once: the exit waits for no stage and no game.
    return ui::Task::long_stream(
        [e, stages = context.stages, clients = context.clients](const ui::Sink& sink) mutable {
            runner::LaunchStream stream =
                runner::start_launch_pipeline(e.params, e.cancel, std::move(stages), std::move(clients));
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

ui::Task run(const fx::PickGameFolder&, const Context&) {
    // The dialog stays open as long as the player likes: the wait gets a thread of its own.
    return ui::Task::long_stream(
        [](const ui::Sink& sink) {
            auto folder = pick_folder(kGameFolderDialogTitle, sink.stop_token());
            sink(to_ui(fx::PickGameFolder::answer(std::move(folder))));
        },
        [](std::string) { return to_ui(fx::PickGameFolder::answer(std::nullopt)); });
}

ui::Task run(const fx::MoveGameFolder& e, const Context&) {
    // Every event on its own message, in order. When the program ends the stream is dropped, which stops
    // the move between two files.
    return ui::Task::long_stream(
        [e](const ui::Sink& sink) {
            using namespace std::chrono_literals;
            auto events = migration::start_game_dir_migration(e.from, e.to, e.data_dir);
            while (!sink.stop_token().stop_requested()) {
                if (auto event = events.next_for(100ms)) sink(to_ui(fx::MoveGameFolder::answer(std::move(*event))));
                else if (events.finished()) return;
            }
        },
        [](std::string error) {
            return to_ui(fx::MoveGameFolder::answer(migration::Finished{err(std::move(error))}));
        });
}

ui::Task run(const fx::SaveRecentServers& e, const Context& context) {
    return ui::Task::perform_blocking(
        [servers = e.servers, folders = context.folders]() {
            return to_ui(fx::SaveRecentServers::answer(recent_servers::RecentServers::save(servers, folders)));
        },
        [](std::string error) { return to_ui(fx::SaveRecentServers::answer(err(std::move(error)))); });
}

}  // namespace qm::app::jobs
