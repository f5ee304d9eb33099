// The launcher's start-up around an application that fails, to see the fatal-error path end to end: its run
// logs one record and then fails in the way QM_PROBE_FAILURE names ("panic", "throw", "thread_throw" or
// "error"), with QM_PROBE_MESSAGE as its text.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/log.hpp"
#include "entry/panic.hpp"
#include "entry/process_entry.hpp"

namespace qm {
namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

Result<Unit, app::RunError> failing_run(app::StartUp) {
    const log::Logger probe_log{"quillmarsh_launcher::probe"};
    probe_log.info("probe record before the failure");
    const auto mode = env_or("QM_PROBE_FAILURE", "error");
    const auto message = env_or("QM_PROBE_MESSAGE", "forced failure");
    if (mode == "panic") entry::panic(message);
    if (mode == "throw") throw std::runtime_error(message);
    if (mode == "thread_throw") {
        std::thread([&] { throw std::runtime_error(message); }).join();
    }
    return err(app::RunError{message});
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    auto application = qm::entry::launcher_application();
    application.run = qm::failing_run;
    return qm::entry::launcher_main(argc, argv, application);
}
