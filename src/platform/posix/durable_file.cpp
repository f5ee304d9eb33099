/*
 * Writes files and makes folders through raw POSIX descriptors, where -1 marks an object that
 * holds none. NewFile and DurableFile share one write loop but differ in how they open: the first
 * insists on a new name, the second takes over an existing file. Data reaches the disk for certain
 * only after sync() or finish(), and a rename only after sync_folder() on its folder, so a lasting
 * replacement needs them in that order. Folders are made by stepping down from one open folder to
 * the next.
 */
#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// Must be called before anything else that may change errno, cleanup such as close() included.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // write() may take fewer bytes than asked: if 4 of 10 are taken, the loop goes on at offset 4
    // with 6 left. A signal that interrupts the call before any byte is written just repeats it.
    // After an error, the bytes already taken stay in the file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

// Why the entry `name` of the open folder `dir` is no folder to go into.
std::error_code classify(int dir, const char* name, int open_errno) {
    // The error of the failed open does not reliably tell a link from a file, so the entry itself
    // is examined. If it is a folder after all, or cannot be examined, the open's own error
    // stands.
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    }
    return {open_errno, std::generic_category()};
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Takes ownership of the new descriptor and closes the old one, so a walk of any depth keeps
    // just one folder open between steps.
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace

Result<NewFile, std::error_code> NewFile::create(const fs::path& path, Readers readers) {
    // O_EXCL fails on anything at the path, a dangling link included; O_NOFOLLOW says the same once more. The
    // file is new, so its mode is the one given here (less the umask) from its first byte.
    const mode_t mode = readers == Readers::OwnerOnly ? 0600 : 0644;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return err(last_error());
    return NewFile(fd);
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    // Without this check a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        (void)close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

NewFile::~NewFile() { (void)close(); }

std::error_code NewFile::write(std::string_view bytes) {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    return write_all(fd_, bytes);
}

std::error_code NewFile::sync() {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    return ::fsync(fd_) == 0 ? std::error_code() : last_error();
}

std::error_code NewFile::close() {
    if (fd_ < 0) return {};
    int fd = fd_;
    // Cleared before the close, so that a failed close is not tried again: the system may already
    // have given the number to another file.
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code() : last_error();
}

std::error_code rename_replacing(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // Rename swaps the name in one step but works only within one file system, which is why a
    // temporary file belongs beside its target.
    fs::rename(from, to, ec);
    return ec;
}

Result<Unit, FolderFailure> create_folders_below(const fs::path& root, const fs::path& relative) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return err(FolderFailure{root, ec});
    // The root may itself be a link, since O_NOFOLLOW is left out here; the ban on links starts
    // below it.
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return err(FolderFailure{root, last_error()});
    fs::path reached = root;
    for (const auto& part : relative) {
        // A path such as "a/./b/" yields "a", ".", "b" and an empty last part; only "a" and "b"
        // are steps.
        if (part.empty() || part == ".") continue;
        reached /= part;
        // Checked when the walk gets there, so "a/../b" leaves "a" created before it fails.
        if (part == "..") return err(FolderFailure{reached, std::make_error_code(std::errc::invalid_argument)});
        const char* name = part.c_str();
        // Opening relative to the folder already held means that swapping a parent for a link
        // meanwhile cannot divert the walk.
        int next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // EEXIST means that someone else made the entry in between. The second open then
            // decides whether it is a real folder.
            if (::mkdirat(dir.get(), name, 0777) != 0 && errno != EEXIST) return err(FolderFailure{reached, last_error()});
            next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) return err(FolderFailure{reached, classify(dir.get(), name, errno)});
        dir.reset(next);
    }
    return ok();
}

Result<DurableFile, std::error_code> DurableFile::create(const std::filesystem::path& path,
                                                        std::filesystem::perms mode) {
    // Values outside the permission bits, such as perms::unknown, are cut to what a mode can hold.
    const auto bits = static_cast<mode_t>(mode & std::filesystem::perms::mask);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bits);
    if (fd < 0) return err(last_error());
    // The mode of open() is narrowed by the file mode mask, and an existing file keeps its own: set it outright.
    if (::fchmod(fd, bits) != 0) {
        // Saved first, because close() may overwrite errno.
        auto e = last_error();
        ::close(fd);
        return err(e);
    }
    return DurableFile(fd);
}

DurableFile& DurableFile::operator=(DurableFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
        written_ = std::exchange(o.written_, 0);
        queued_ = std::exchange(o.queued_, 0);
    }
    return *this;
}

DurableFile::~DurableFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::error_code DurableFile::write(std::string_view bytes) {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    if (auto e = write_all(fd_, bytes)) return e;
    written_ += bytes.size();
    constexpr std::uint64_t kWriteBackStep = 4 * 1024 * 1024;
    // With writes of 3 MiB, the first starts nothing, the second makes 6 MiB pending and starts
    // all of it, and the third leaves 3 MiB waiting. The counters serve as file offsets because
    // the file starts empty and is written only in sequence.
    if (written_ - queued_ >= kWriteBackStep) {
        // Starts the write-back without waiting for it; a failure here only leaves the work to the flush.
        (void)::sync_file_range(fd_, static_cast<off_t>(queued_), static_cast<off_t>(written_ - queued_),
                                SYNC_FILE_RANGE_WRITE);
        queued_ = written_;
    }
    return {};
}

std::error_code DurableFile::finish() {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    std::error_code first;
    if (::fsync(fd_) != 0) first = last_error();
    // The file is closed even when the flush failed, and the flush's error wins. The descriptor is
    // given up first, so the destructor does not close it again and a second finish() reports a
    // bad descriptor.
    if (::close(std::exchange(fd_, -1)) != 0 && !first) first = last_error();
    return first;
}

std::error_code sync_folder(const std::filesystem::path& folder) {
    // The parent path of a bare file name is empty and stands for the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error();
    std::error_code e;
    if (::fsync(fd) != 0) e = last_error();
    ::close(fd);
    return e;
}

}  // namespace qm::platform
