// One launcher per user: the guard that the running instance holds, and the wake-up through which a second
// start asks the running one to show itself. On Windows these are a named mutex and window messages; here they
// are a `flock`ed file and a Unix socket beside it, in a folder that only this user can enter.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.hpp"

namespace qm::platform {

enum class InstanceLockErrorKind {
    AlreadyHeld,  // another process of this user holds the guard
    Unavailable,  // the guard could not be created at all (no usable folder, a foreign lock file, ...)
};

struct InstanceLockError {
    InstanceLockErrorKind kind;
    std::string detail;  // for the log; not shown to the user
};

// Held while this process is the running launcher. Released when destroyed, and by the kernel when the
// process ends in any way (a crash included).
class InstanceLock {
public:
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // The folder of the lock file, where the wake-up socket lives too.
    const std::filesystem::path& folder() const { return folder_; }

private:
    InstanceLock(int fd, std::filesystem::path folder) : fd_(fd), folder_(std::move(folder)) {}
    friend Result<InstanceLock, InstanceLockError> acquire_instance_lock();

    int fd_ = -1;
    std::filesystem::path folder_;
};

// Takes the guard without waiting. The folder is $XDG_RUNTIME_DIR when it is a folder of this user that nobody
// else may enter, else quillmarsh-launcher in the user's cache folder (user_cache_dir; created with mode 0700,
// and refused when it is not ours, is a symbolic link or is open to others: Unavailable, never AlreadyHeld).
Result<InstanceLock, InstanceLockError> acquire_instance_lock();

// Answers wake-ups of later starts while the launcher runs: `on_wake` is called on the listener's own thread for
// every request of a process of the same user. Stops and removes its socket when destroyed.
class WakeUpListener {
public:
    static Result<WakeUpListener, std::string> start(const InstanceLock& lock, std::function<void()> on_wake);
    WakeUpListener(WakeUpListener&&) noexcept;
    WakeUpListener& operator=(WakeUpListener&&) noexcept;
    ~WakeUpListener();

    struct State;

private:
    explicit WakeUpListener(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Asks the running instance of this user to show itself; true when it answered. Waits at most about two seconds.
bool request_wake_up();

}  // namespace qm::platform
