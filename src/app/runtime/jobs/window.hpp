// The jobs of the window queries: the toolkit's latest opened window and a window's scale factor. Each is read
// by the GUI layer on the GUI thread, as it runs the task, and answers at once.
#pragma once

#include "app/core/effects.hpp"
#include "app/runtime/jobs/context.hpp"
#include "ui/task.hpp"

namespace qm::app::jobs {

ui::Task run(const fx::QueryLatestWindow& e, const Context& context);
ui::Task run(const fx::QueryScaleFactor& e, const Context& context);

}  // namespace qm::app::jobs
