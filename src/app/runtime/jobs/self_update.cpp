/*
 * Turns each self-update effect into a ui::Task that calls its function from update_tasks and
 * wraps the outcome as that effect's answer. The closures hold copies of what they need from the
 * effect and the context, because the work runs on another thread and can outlast the call. A
 * second callback turns an error text into the same kind of answer, so the core handles a failed
 * job like a failed check.
 */
#include "app/runtime/jobs/self_update.hpp"

#include "app/runtime/jobs/update_tasks.hpp"

namespace qm::app::jobs {

ui::Task run(const fx::CheckForUpdate& e, const Context& context) {
    return ui::Task::perform_blocking(
        [url = e.base_url, clients = context.clients]() -> ui::Message {
            return to_ui(fx::CheckForUpdate::answer(update_check_task(url, clients)));
        },
        [](std::string text) { return to_ui(fx::CheckForUpdate::answer(err(std::move(text)))); });
}

ui::Task run(const fx::DownloadUpdate& e, const Context& context) {
    // A download can outlast the blocking pool's patience; a stop of the program ends it between pieces.
    return ui::Task::long_stream(
        [e, clients = context.clients](const ui::Sink& sink) {
            updater::DownloadOptions options;
            options.stop = sink.stop_token();
            // Progress and the final answer both leave through this sink. update_download_task
            // sends the answer itself, so the closure returns nothing.
            update_download_task(e.base_url, e.info, [&](Message m) { sink(to_ui(std::move(m))); }, clients, options);
        },
        [](std::string text) { return to_ui(fx::DownloadUpdate::answer(err(std::move(text)))); });
}

ui::Task run(const fx::CheckUpdateCandidate& e, const Context&) {
    return ui::Task::perform_blocking(
        [e]() -> ui::Message {
            return to_ui(fx::CheckUpdateCandidate::answer(update_health_check_task(e.candidate, e.md5)));
        },
        [](std::string text) { return to_ui(fx::CheckUpdateCandidate::answer(err(std::move(text)))); });
}

}  // namespace qm::app::jobs
