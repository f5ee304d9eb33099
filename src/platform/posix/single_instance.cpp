/*
 * Keeps one process per user by an flock on a file in a private folder, and lets a later start
 * wake the first through a Unix socket in the same folder. acquire_instance_lock settles the
 * folder and the lock; the listener takes its folder from the held lock, so it must start
 * afterwards. request_wake_up finds the folder by the same rule without creating it. Both ends
 * check the other's user id before the fixed request and answer pass between them. The listener's
 * thread serves one connection at a time until a byte in its stop pipe ends it.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/log.hpp"
#include "platform/known_folders.hpp"
#include "platform/platform.hpp"

namespace qm::platform {

namespace {

namespace fs = std::filesystem;

const log::Logger log{"quillmarsh_launcher::platform"};

constexpr const char* kLockName = "quillmarsh-launcher.lock";
constexpr const char* kSocketName = "quillmarsh-launcher.sock";
constexpr std::string_view kWakeRequest = "wake\n";
constexpr std::string_view kWakeAnswer = "ok\n";

std::string errno_text(int e) { return std::generic_category().message(e); }

// A folder that this user owns and that nobody else may enter; the path itself must not be a symbolic link.
std::optional<std::string> private_folder_problem(const fs::path& folder) {
    struct stat st {};
    // lstat describes a link itself rather than its target, so a link to a proper folder fails the
    // S_ISDIR test below.
    if (::lstat(folder.c_str(), &st) != 0) return folder.string() + ": " + errno_text(errno);
    if (!S_ISDIR(st.st_mode)) return folder.string() + " is not a folder";
    if (st.st_uid != ::geteuid()) return folder.string() + " belongs to another user";
    // The mask keeps the group and other bits: mode 0700 leaves 0 and passes, while 0750 leaves
    // 050 and is refused.
    if ((st.st_mode & 077) != 0) return folder.string() + " is open to other users";
    return std::nullopt;
}

constexpr const char* kFallbackFolderName = "quillmarsh-launcher";

// The folder of the lock and the socket: $XDG_RUNTIME_DIR when it is a private folder of this user, else the
// launcher's folder in this user's cache folder, made with mode 0700 when `create` is set. Unlike a fixed name in
// /tmp, nobody else can make that folder first; one that is not ours, is a link or is open to others is refused.
Result<fs::path, std::string> instance_folder(bool create) {
    // A relative value is passed over without a warning, while an absolute one that fails the
    // check is logged; both fall back to the cache folder.
    if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && fs::path(*runtime).is_absolute()) {
        auto problem = private_folder_problem(*runtime);
        if (!problem) return fs::path(*runtime);
        log.warn("XDG_RUNTIME_DIR is not usable for the single-instance lock", {{"reason", *problem}});
    }
    const auto cache = user_cache_dir();
    if (!cache) return err(std::string("neither XDG_RUNTIME_DIR nor HOME names a folder for the single-instance lock"));
    const fs::path folder = *cache / kFallbackFolderName;
    if (create) {
        std::error_code ec;
        fs::create_directories(*cache, ec);  // the user's own cache folder: its mode is the user's business
        // EEXIST is accepted because the check below judges an existing folder by the same rule as
        // a new one.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return err(folder.string() + ": " + errno_text(errno));
    }
    if (auto problem = private_folder_problem(folder)) return err(*problem);
    return folder;
}

bool socket_address(const fs::path& path, sockaddr_un& address) {
    const std::string s = path.string();
    // The terminating zero needs room too: with the 108 bytes that Linux gives sun_path, 107
    // characters fit and 108 are refused.
    if (s.size() >= sizeof(address.sun_path)) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, s.c_str(), s.size() + 1);
    return true;
}

std::optional<uid_t> peer_uid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
    return cred.uid;
}

void set_timeouts(int fd, int milliseconds) {
    // timeval takes whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE. A send may
        // take only part of the bytes, so the loop drops what went out and sends the rest.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Reads until `expected` has arrived, the peer closes, a time-out or a byte that cannot belong to it.
bool receive_exactly(int fd, std::string_view expected) {
    std::string got;
    char buffer[16];
    while (got.size() < expected.size()) {
        // Asks for no more than is still missing, so got cannot outgrow expected: with 2 bytes of
        // the 5-byte request in hand it asks for 3.
        ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, expected.size() - got.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got.append(buffer, static_cast<size_t>(n));
        if (expected.substr(0, got.size()) != got) return false;
    }
    return true;
}

}  // namespace

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_), folder_(std::move(other.folder_)) {
    // Without this the moved-from object would close the descriptor and release the flock that now
    // belongs to the new owner.
    other.fd_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        folder_ = std::move(other.folder_);
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the flock
}

Result<InstanceLock, InstanceLockError> acquire_instance_lock() {
    auto folder = instance_folder(true);
    if (!folder) return err(InstanceLockError{InstanceLockErrorKind::Unavailable, folder.error()});
    const fs::path path = *folder / kLockName;
    // O_NOFOLLOW makes the open fail on a link at this name. O_CLOEXEC keeps a program started
    // later from inheriting the descriptor, which would hold the flock after this process has
    // closed its own.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return err(InstanceLockError{InstanceLockErrorKind::Unavailable, path.string() + ": " + errno_text(errno)});
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return err(InstanceLockError{InstanceLockErrorKind::Unavailable, path.string() + " is not a lock file of ours"});
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno.
        int e = errno;
        if (e == EINTR) continue;
        ::close(fd);
        if (e == EWOULDBLOCK) return err(InstanceLockError{InstanceLockErrorKind::AlreadyHeld, path.string()});
        return err(InstanceLockError{InstanceLockErrorKind::Unavailable, path.string() + ": " + errno_text(e)});
    }
    // The lock file is left in place on release: if its name were removed, one process could hold
    // the old file while another locks a new one.
    return InstanceLock(fd, *folder);
}

// Lives on the heap because the thread keeps a raw pointer to it; moving a WakeUpListener moves
// only the unique_ptr, so that pointer stays valid.
struct WakeUpListener::State {
    int listen_fd = -1;
    int stop_read = -1;
    int stop_write = -1;
    fs::path socket_path;
    std::function<void()> on_wake;
    std::thread thread;

    // The order matters: the byte wakes poll, join waits until the thread has stopped using the
    // descriptors, and only then are they closed and the socket file removed. A state whose start
    // failed early has no thread and closes just what it holds. It must not be destroyed from
    // inside on_wake, since a thread cannot join itself.
    ~State() {
        if (thread.joinable()) {
            char c = 0;
            while (::write(stop_write, &c, 1) < 0 && errno == EINTR) {
            }
            thread.join();
        }
        if (listen_fd >= 0) {
            ::close(listen_fd);
            ::unlink(socket_path.c_str());
        }
        if (stop_read >= 0) ::close(stop_read);
        if (stop_write >= 0) ::close(stop_write);
    }

    void serve(int fd) {
        auto uid = peer_uid(fd);
        if (!uid || *uid != ::geteuid()) {
            log.warn("Wake-up refused: the caller is another user",
                     {{"uid", uid ? std::to_string(*uid) : std::string("unknown")}});
            return;
        }
        // A silent client would hold up later ones and the stop, so each receive or send gives up
        // after one second.
        set_timeouts(fd, 1000);
        if (!receive_exactly(fd, kWakeRequest)) return;
        // Runs before the answer, so a caller that gets the answer knows that the callback has
        // returned. It has to return within the caller's two-second time-out to count as answered.
        on_wake();
        send_all(fd, kWakeAnswer);
    }

    void loop() {
        for (;;) {
            pollfd fds[2] = {{listen_fd, POLLIN, 0}, {stop_read, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Tested first, so a stop wins over a connection waiting at the same moment.
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            serve(fd);
            ::close(fd);
        }
    }
};

WakeUpListener::WakeUpListener(std::unique_ptr<State> state) : state_(std::move(state)) {}
WakeUpListener::WakeUpListener(WakeUpListener&&) noexcept = default;
WakeUpListener& WakeUpListener::operator=(WakeUpListener&&) noexcept = default;
WakeUpListener::~WakeUpListener() = default;

Result<WakeUpListener, std::string> WakeUpListener::start(const InstanceLock& lock, std::function<void()> on_wake) {
    auto state = std::make_unique<State>();
    state->on_wake = std::move(on_wake);
    state->socket_path = lock.folder() / kSocketName;
    sockaddr_un address{};
    if (!socket_address(state->socket_path, address)) return err(state->socket_path.string() + ": path too long");
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return err("pipe: " + errno_text(errno));
    state->stop_read = pipe_fds[0];
    state->stop_write = pipe_fds[1];

    // The socket of an instance that crashed may still be there; holding the lock, the file is ours to replace.
    ::unlink(state->socket_path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return err("socket: " + errno_text(errno));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int e = errno;
        ::close(fd);
        return err(state->socket_path.string() + ": " + errno_text(e));
    }
    // Set only after bind has succeeded, which ties the unlink in ~State to a socket file made by
    // this call. The error return below then needs no clean-up of its own.
    state->listen_fd = fd;
    ::chmod(state->socket_path.c_str(), 0600);
    if (::listen(fd, 8) != 0) return err("listen: " + errno_text(errno));
    State* raw = state.get();
    // Started last, so that the loop finds its fields set and the socket listening.
    state->thread = std::thread([raw] { raw->loop(); });
    return WakeUpListener(std::move(state));
}

bool request_wake_up() {
    auto folder = instance_folder(false);
    if (!folder) return false;
    sockaddr_un address{};
    if (!socket_address(*folder / kSocketName, address)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    set_timeouts(fd, 2000);
    // A completed connect shows only that something listens there; true also needs the right user
    // and the whole answer.
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        auto uid = peer_uid(fd);
        answered = uid && *uid == ::geteuid() && send_all(fd, kWakeRequest) && receive_exactly(fd, kWakeAnswer);
    }
    ::close(fd);
    return answered;
}

}  // namespace qm::platform
