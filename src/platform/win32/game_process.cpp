// The game on Windows: CreateProcessW with standard input inherited and its two outputs piped, tied to a job
// object whose last handle, when closed, ends every process in it. The job's handle is ours alone, so the game
// and whatever it starts inside the job end with the launcher however the launcher ends; a keeper thread closes
// it as soon as the game has exited, which ends what the game left behind. Stopping the game ends it and its
// tree: TerminateProcess, then the system's "taskkill" "/F" "/T" "/PID" for the children it started outside the
// job. Our handle on the game stays open until it has been waited for, so its id cannot be reused meanwhile.
#include "platform/game_process.hpp"

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win32/win32_support.hpp"

namespace qm::platform {

using win32::Handle;

struct GameProcess::State {
    Handle process;
    DWORD pid = 0;
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool done = false;                // the game has ended and its job is closed (or waiting for it failed)
    std::optional<ProcessExit> exit;  // how it ended, when the wait succeeded
    std::string wait_error;
    OutputPipe out;
    OutputPipe err;
};

namespace {

constexpr UINT kStoppedExitCode = 1;

// The games of this process that have not ended yet, by process id. Never destroyed: a keeper thread may still
// run while the process exits.
std::mutex& registry_mutex_of() {
    static std::mutex& mutex = *new std::mutex();
    return mutex;
}
std::map<long, std::weak_ptr<GameProcess::State>>& registry() {
    static auto& games = *new std::map<long, std::weak_ptr<GameProcess::State>>();
    return games;
}

// The system's "taskkill" over the game's tree, without a console window; waited for, its answer ignored.
void kill_tree(DWORD pid) {
    win32::StartPlan plan;
    plan.program = win32::system_program(L"taskkill.exe");
    plan.args = {"/F", "/T", "/PID", std::to_string(pid)};
    plan.flags = CREATE_NO_WINDOW;
    auto started = win32::start_process(plan);
    if (auto* child = std::get_if<win32::Started>(&started)) ::WaitForSingleObject(child->process.get(), INFINITE);
}

// Ends the game and its tree while our handle keeps its id ours. Called with the state's lock held.
void stop_locked(const GameProcess::State& state) {
    if (state.done) return;
    ::TerminateProcess(state.process.get(), kStoppedExitCode);
    kill_tree(state.pid);
}

using StartResult = Result<std::shared_ptr<GameProcess::State>, std::string>;

void keep_game(const GameProcessOptions& o, std::promise<StartResult>& started) {
    auto out_pipe = win32::child_pipe();
    auto err_pipe = win32::child_pipe();
    if (!out_pipe || !err_pipe) {
        started.set_value(err(win32::last_error_text()));
        return;
    }
    const std::wstring environment = win32::environment_block({}, o.set_env);
    win32::StartPlan plan;
    plan.program = o.program;
    plan.args = o.args;
    plan.environment = &environment;
    plan.cwd = &o.cwd;
    plan.std_in = ::GetStdHandle(STD_INPUT_HANDLE);
    plan.std_out = out_pipe->write.get();
    plan.std_err = err_pipe->write.get();
    // The game joins its job before its first instruction, so that nothing it starts can escape the job.
    // Without a job (the system refused one) the game runs unguarded, as it would have to anyway.
    Handle job = win32::kill_on_close_job();
    if (job) plan.flags |= CREATE_SUSPENDED;
    auto result = win32::start_process(plan);
    if (auto* failed = std::get_if<win32::StartError>(&result)) {
        started.set_value(err(failed->text));
        return;
    }
    auto& child = std::get<win32::Started>(result);
    out_pipe->write.reset();  // the game holds the writing ends now: the pipes end when it (and its tree) do
    err_pipe->write.reset();
    if (job) {
        if (!::AssignProcessToJobObject(job.get(), child.process.get())) job.reset();
        ::ResumeThread(child.thread.get());
    }
    child.thread.reset();

    auto state = std::make_shared<GameProcess::State>();
    state->process = std::move(child.process);
    state->pid = child.id;
    state->out = OutputPipe(win32::handle_to_int(out_pipe->read.release()));
    state->err = OutputPipe(win32::handle_to_int(err_pipe->read.release()));
    {
        std::lock_guard lock(registry_mutex_of());
        registry()[static_cast<long>(child.id)] = state;
    }
    started.set_value(state);

    const bool waited = ::WaitForSingleObject(state->process.get(), INFINITE) == WAIT_OBJECT_0;
    const DWORD wait_error = waited ? 0 : ::GetLastError();
    job.reset();  // the last handle of the job: whatever the game left running in it ends now
    {
        std::lock_guard lock(state->mutex);
        DWORD code = 0;
        if (waited && ::GetExitCodeProcess(state->process.get(), &code)) {
            state->exit = ProcessExit{static_cast<int>(code), 0};
        } else {
            state->wait_error = win32::system_text(waited ? ::GetLastError() : wait_error);
        }
        state->done = true;
    }
    state->ended.notify_all();
    std::lock_guard lock(registry_mutex_of());
    auto it = registry().find(static_cast<long>(state->pid));
    if (it != registry().end() && it->second.lock() == state) registry().erase(it);
}

}  // namespace

Result<GameProcess, std::string> GameProcess::start(const GameProcessOptions& options) {
    std::promise<StartResult> started;
    auto result = started.get_future();
    try {
        std::thread([options, promise = std::move(started)]() mutable { keep_game(options, promise); }).detach();
    } catch (const std::system_error& e) {
        return err(std::string(e.what()));
    }
    auto state = result.get();
    if (!state) return err(std::move(state).error());
    return GameProcess(std::move(*state));
}

long GameProcess::id() const { return static_cast<long>(state_->pid); }

OutputPipe GameProcess::take_stdout() {
    std::lock_guard lock(state_->mutex);
    return std::move(state_->out);
}

OutputPipe GameProcess::take_stderr() {
    std::lock_guard lock(state_->mutex);
    return std::move(state_->err);
}

Result<ProcessExit, std::string> GameProcess::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [&] { return state_->done; });
    if (state_->exit) return *state_->exit;
    return err(state_->wait_error);
}

void GameProcess::stop() const {
    std::lock_guard lock(state_->mutex);
    stop_locked(*state_);
}

bool stop_game_process(long pid) {
    std::shared_ptr<GameProcess::State> state;
    {
        std::lock_guard lock(registry_mutex_of());
        auto it = registry().find(pid);
        if (it != registry().end()) state = it->second.lock();
    }
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    if (state->done) return false;
    stop_locked(*state);
    return true;
}

}  // namespace qm::platform
