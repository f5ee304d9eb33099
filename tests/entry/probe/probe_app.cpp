// A stand-in application for the start-up tests: it logs one record and then fails in the way that
// QM_PROBE_FAILURE names ("panic", "throw", "thread_throw" or "error"), with QM_PROBE_MESSAGE as its text.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/run.hpp"
#include "common/log.hpp"
#include "main/panic.hpp"

namespace qm::app {

namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

}  // namespace

Result<Unit, RunError> run() {
    const log::Logger probe_log{"quillmarsh_launcher::probe"};
    probe_log.info("probe record before the failure");
    const auto mode = env_or("QM_PROBE_FAILURE", "error");
    const auto message = env_or("QM_PROBE_MESSAGE", "forced failure");
    if (mode == "panic") panic(message);
    if (mode == "throw") throw std::runtime_error(message);
    if (mode == "thread_throw") {
        std::thread([&] { throw std::runtime_error(message); }).join();
    }
    return err(RunError{message});
}

void request_close() {}
void wake_up() {}

}  // namespace qm::app
