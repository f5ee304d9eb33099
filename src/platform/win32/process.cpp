// Child processes on Windows: CreateProcessW with a quoted command line and a UTF-16 environment block. A child
// that leads a "process group" is put in a job object of its own, so that killing it ends whatever it started.
// The process handle stays open until the last handle to the child goes, so the id cannot be reused meanwhile
// and a kill never reaches another process.
#include "platform/process.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win32/win32_support.hpp"

namespace qm::platform {

namespace {

using win32::Handle;
using win32::int_to_handle;

// The exit code of a process ended by kill() or terminate(), as a killed process reports none of its own.
constexpr UINT kKilledExitCode = 1;

}  // namespace

OutputPipe& OutputPipe::operator=(OutputPipe&& o) noexcept {
    if (this != &o) {
        win32::close_int_handle(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

OutputPipe::~OutputPipe() { win32::close_int_handle(fd_); }

Result<std::size_t, std::string> OutputPipe::read(char* buffer, std::size_t size) {
    if (fd_ == -1) return std::size_t{0};
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (::ReadFile(int_to_handle(fd_), buffer, want, &got, nullptr)) return static_cast<std::size_t>(got);
    const DWORD error = ::GetLastError();
    // Every writer has closed its end: the end of the output.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return std::size_t{0};
    return err(win32::system_text(error));
}

struct ChildProcess::State {
    Handle process;
    Handle job;  // set when the child leads a group of its own
    DWORD pid = 0;
    std::mutex mutex;
    std::optional<ProcessExit> exit;  // set once the end has been seen
    OutputPipe out;
    OutputPipe err;
};

Result<ChildProcess, std::string> ChildProcess::spawn(const ProcessOptions& o) {
    std::optional<win32::ChildPipe> out_pipe;
    std::optional<win32::ChildPipe> err_pipe;
    if (o.capture_stdout && !(out_pipe = win32::child_pipe())) return err(win32::last_error_text());
    if (o.capture_stderr && !(err_pipe = win32::child_pipe())) return err(win32::last_error_text());
    Handle null_input;
    if (o.empty_stdin) {
        null_input.reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
        if (!null_input) return err(win32::last_error_text());
    }
    Handle job;
    if (o.own_process_group) {
        // Killing the group ends the job; dropping our handles must not (a plain job, no kill-on-close).
        job.reset(::CreateJobObjectW(nullptr, nullptr));
        if (!job) return err(win32::last_error_text());
    }
    const std::wstring environment = win32::environment_block(o.remove_env, o.set_env);
    win32::StartPlan plan;
    plan.program = o.program;
    plan.args = o.args;
    plan.environment = &environment;
    plan.cwd = o.cwd ? &*o.cwd : nullptr;
    plan.std_in = o.empty_stdin ? null_input.get() : ::GetStdHandle(STD_INPUT_HANDLE);
    plan.std_out = out_pipe ? out_pipe->write.get() : ::GetStdHandle(STD_OUTPUT_HANDLE);
    plan.std_err = err_pipe ? err_pipe->write.get() : ::GetStdHandle(STD_ERROR_HANDLE);
    // A group's leader joins its job before it runs, so that nothing it starts escapes the job.
    plan.flags = o.own_process_group ? CREATE_SUSPENDED : 0;
    auto started = win32::start_process(plan);
    if (auto* failed = std::get_if<win32::StartError>(&started)) return err(failed->text);
    auto& child = std::get<win32::Started>(started);
    if (job) {
        if (!::AssignProcessToJobObject(job.get(), child.process.get())) {
            const std::string text = win32::last_error_text();
            ::TerminateProcess(child.process.get(), kKilledExitCode);
            return err(text);
        }
        ::ResumeThread(child.thread.get());
    }
    auto state = std::make_shared<State>();
    state->process = std::move(child.process);
    state->job = std::move(job);
    state->pid = child.id;
    if (out_pipe) state->out = OutputPipe(win32::handle_to_int(out_pipe->read.release()));
    if (err_pipe) state->err = OutputPipe(win32::handle_to_int(err_pipe->read.release()));
    return ChildProcess(std::move(state));
}

long ChildProcess::id() const { return static_cast<long>(state_->pid); }

OutputPipe ChildProcess::take_stdout() {
    std::lock_guard lock(state_->mutex);
    return std::move(state_->out);
}

OutputPipe ChildProcess::take_stderr() {
    std::lock_guard lock(state_->mutex);
    return std::move(state_->err);
}

namespace {

ProcessExit exit_of(HANDLE process) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return {-1, 0};
    return {static_cast<int>(code), 0};
}

}  // namespace

Result<ProcessExit, std::string> ChildProcess::wait() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->exit) return *state_->exit;
    }
    if (::WaitForSingleObject(state_->process.get(), INFINITE) == WAIT_FAILED) return err(win32::last_error_text());
    std::lock_guard lock(state_->mutex);
    if (!state_->exit) state_->exit = exit_of(state_->process.get());
    return *state_->exit;
}

std::optional<ProcessExit> ChildProcess::try_wait() {
    std::lock_guard lock(state_->mutex);
    if (state_->exit) return state_->exit;
    if (::WaitForSingleObject(state_->process.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
    state_->exit = exit_of(state_->process.get());
    return state_->exit;
}

void ChildProcess::kill() {
    std::lock_guard lock(state_->mutex);
    if (state_->exit) return;
    if (state_->job) ::TerminateJobObject(state_->job.get(), kKilledExitCode);
    ::TerminateProcess(state_->process.get(), kKilledExitCode);
}

// Windows has no request to end that any process must heed (a console event reaches only programs that share
// our console, and a window message only programs with a window): the request ends the child as kill does.
void ChildProcess::terminate() { kill(); }

Result<std::pair<std::string, std::string>, std::string> read_to_end(OutputPipe& out, OutputPipe& err) {
    // Anonymous pipes cannot be waited on together: standard error is read on a thread of its own.
    std::string texts[2];
    std::string errors[2];
    auto drain = [](OutputPipe& pipe, std::string& text, std::string& error) {
        char buffer[8192];
        while (pipe.is_open()) {
            auto got = pipe.read(buffer, sizeof buffer);
            if (!got) {
                error = got.error();
                return;
            }
            if (*got == 0) {
                pipe = OutputPipe();
                return;
            }
            text.append(buffer, *got);
        }
    };
    std::thread err_reader;
    try {
        err_reader = std::thread([&] { drain(err, texts[1], errors[1]); });
    } catch (const std::system_error& e) {
        return qm::err(std::string(e.what()));
    }
    drain(out, texts[0], errors[0]);
    err_reader.join();
    for (auto& e : errors)
        if (!e.empty()) return qm::err(e);
    return std::pair{std::move(texts[0]), std::move(texts[1])};
}

}  // namespace qm::platform
