// The process's logging: the filter chosen at start, the sink that writes every record at once to standard
// output and to "launcher.log", the rotation of the previous run's file and the one-time installation.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/log.hpp"
#include "common/result.hpp"

namespace spdlog::sinks {
class sink;
}

namespace qm::entry {

// The environment variable whose filter replaces the default one.
inline constexpr const char* kLogFilterVariable = "SPDLOG_LEVEL";

// Every target at warning, the launcher's own modules at debug, and the GUI toolkit's GPU, OpenGL, window-system
// and shader categories at error only (they are chatty about driver details that say nothing about the launcher).
std::string_view default_log_filter_text();

// The filter given in the environment when it is set, valid UTF-8 and parses; the default filter otherwise.
log::Filter choose_log_filter(const std::optional<std::string>& from_environment);

// The open "launcher.log", shared by every writer; writes to it are made under its lock so that records from
// different threads never interleave inside the file.
class SharedLogFile {
public:
    explicit SharedLogFile(std::FILE* file) : file_(file) {}
    ~SharedLogFile();
    SharedLogFile(const SharedLogFile&) = delete;
    SharedLogFile& operator=(const SharedLogFile&) = delete;
    void write(std::string_view bytes);

private:
    std::mutex lock_;
    std::FILE* file_;
};

// Creates "launcher.log" anew (an existing one is emptied). It is written in append mode, so that the text the
// panic hook appends through a handle of its own is never overwritten. The error is the system's text.
Result<std::shared_ptr<SharedLogFile>, std::string> open_log_file(const std::filesystem::path& path);

// The sink of one formatted record: the whole line to standard output, then to the file when there is one.
// Nothing is buffered; failed writes are ignored, so the logger never sees a failure.
struct LogWriter {
    std::shared_ptr<SharedLogFile> file;  // absent when the file could not be opened
    void write(std::string_view record) const;
};

// The spdlog sink that formats each record and hands it to a fresh `LogWriter` on the shared file.
std::shared_ptr<spdlog::sinks::sink> make_log_writer_sink(std::shared_ptr<SharedLogFile> file);

// Moves "launcher.log" of the folder to "launcher.old.log", replacing that; does nothing when there is no
// "launcher.log"; failures are ignored.
void rotate_log(const std::filesystem::path& log_folder);

// Makes the filter and the writer the process's logging, once; a second call is a fatal error.
void install_logger(log::Filter filter, std::shared_ptr<SharedLogFile> file);

}  // namespace qm::entry
