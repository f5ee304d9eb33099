/*
 * Translates a core task step by step into GUI tasks and returns them as one batch. Steps that the
 * GUI layer knows map directly, while an effect goes through `job`, which picks at compile time
 * between the local work and the jobs that take the whole context. Both kinds read the runner's
 * one context, whose local part stays null until `serve` fills it.
 */
#include "app/runtime/effect_runner.hpp"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/runtime/jobs/backend.hpp"
#include "app/runtime/jobs/launch.hpp"
#include "app/runtime/jobs/local_work.hpp"
#include "app/runtime/jobs/pictures.hpp"
#include "app/runtime/jobs/self_update.hpp"
#include "app/runtime/jobs/window.hpp"
#include "common/log.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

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

// One effect to its job.
ui::Task job(const fx::Effect& effect, const jobs::Context& context) {
    return std::visit(
        [&](const auto& e) -> ui::Task {
            // The choice is made per effect type at compile time, so an effect without a matching
            // `jobs::run` overload fails to build.
            if constexpr (jobs::Local<std::decay_t<decltype(e)>>) {
                // The local work, through the ports the runner serves (LauncherApp hands it its own).
                if (!context.local) {
                    log.error(fmt::format("No ports for the local work: {} not run", fmt::streamed(effect)));
                    // The empty task carries no message, so the core gets no answer to this
                    // effect.
                    return {};
                }
                return jobs::run(e, context.local);
            } else {
                return jobs::run(e, context);
            }
        },
        effect);
}

}  // namespace

// A further call puts a new object in place of the old one; jobs started later use the new ports.
void EffectRunner::serve(ports::Ports ports) { context_.local = std::make_shared<jobs::LocalWork>(ports); }

ui::Task EffectRunner::run(Task task) const {
    std::vector<ui::Task> steps;
    // The steps are moved out of the task, which is why `run` takes it by value and the visitor
    // below takes each step by non-const reference.
    for (auto& step : std::move(task).take_steps()) {
        steps.push_back(std::visit(
            [&](auto& s) -> ui::Task {
                using S = std::decay_t<decltype(s)>;
                // The final else takes whatever is not one of the five named steps, so a step type
                // added to the task must either get a branch here or convert to an effect.
                if constexpr (std::is_same_v<S, Task::Emit>) return ui::Task::done(to_ui(std::move(s.message)));
                else if constexpr (std::is_same_v<S, Task::Delay>) return ui::Task::delay(s.after, to_ui(std::move(s.message)));
                else if constexpr (std::is_same_v<S, Task::Window>) return ui::Task::window(s.command);
                else if constexpr (std::is_same_v<S, Task::Widget>) return widget(std::move(s.operation));
                else if constexpr (std::is_same_v<S, Task::ClipboardWrite>) return ui::Task::write_clipboard(std::move(s.text));
                else return job(s, context_);
            },
            step));
    }
    return ui::Task::batch(std::move(steps));
}

}  // namespace qm::app
