/*
 * Picks the log filter, moves the last run's file aside, opens a new one and connects spdlog to
 * it. The sink formats each record, then writes and flushes it to standard output and, when a file
 * is open, to that file under its lock. Rotation has to run before the file is opened, because
 * opening empties it and the previous run's log would be lost.
 */
#include "entry/logging.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "common/text.hpp"
#include "entry/panic.hpp"
#include "platform/private_file.hpp"

namespace qm::entry {

namespace fs = std::filesystem;

std::string_view default_log_filter_text() {
    // The six platform targets: Qt's rendering-hardware interface, its OpenGL layer, the GLX integration below
    // it, the window-system plugins, the shader tools and the scene-graph renderer.
    return "warn,quillmarsh_launcher=debug,qt.rhi=error,qt.opengl=error,qt.xcb.glintegration=error,qt.qpa=error,"
           "qt.shader=error,qt.scenegraph=error";
}

log::Filter choose_log_filter(const std::optional<std::string>& from_environment) {
    if (from_environment && text::is_valid_utf8(*from_environment)) {
        if (auto filter = log::Filter::parse(*from_environment)) return *filter;
    }
    // The built-in text must keep parsing, since its result is dereferenced unchecked.
    return *log::Filter::parse(default_log_filter_text());
}

SharedLogFile::~SharedLogFile() {
    if (file_) std::fclose(file_);
}

void SharedLogFile::write(std::string_view bytes) {
    std::lock_guard guard(lock_);
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
}

Result<std::shared_ptr<SharedLogFile>, std::string> open_log_file(const fs::path& path) {
    // The log names the player and the servers: readable by the user alone.
    std::FILE* created = platform::open_private_file(path);
    if (!created) return err(std::generic_category().message(errno));
    std::fclose(created);
    // The first open emptied the file, this one only appends. Writing through the first handle
    // instead would follow that handle's own position and could cover text added through another
    // one.
    std::FILE* file = platform::open_private_file(path, true);
    if (!file) return err(std::generic_category().message(errno));
    return std::make_shared<SharedLogFile>(file);
}

void LogWriter::write(std::string_view record) const {
    if (record.empty()) return;
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fflush(stdout);
    if (file) file->write(record);
}

namespace {

class LogWriterSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit LogWriterSink(std::shared_ptr<SharedLogFile> file) : file_(std::move(file)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        // `base_sink` calls this under its mutex, so records reach standard output one at a time
        // too.
        LogWriter{file_}.write(std::string_view(line.data(), line.size()));
    }
    void flush_() override {}

private:
    std::shared_ptr<SharedLogFile> file_;
};

}  // namespace

std::shared_ptr<spdlog::sinks::sink> make_log_writer_sink(std::shared_ptr<SharedLogFile> file) {
    return std::make_shared<LogWriterSink>(std::move(file));
}

void rotate_log(const fs::path& log_folder) {
    std::error_code ec;
    const auto current = log_folder / "launcher.log";
    // The link itself is tested, not its target, so a dangling link is also moved aside.
    if (!fs::exists(fs::symlink_status(current, ec))) return;
    fs::rename(current, log_folder / "launcher.old.log", ec);
}

void install_logger(log::Filter filter, std::shared_ptr<SharedLogFile> file) {
    static std::atomic<bool> installed{false};
    // `exchange` sets the flag and returns its old value in one step, so of two racing calls just
    // one passes.
    if (installed.exchange(true)) panic("Unable to install global subscriber");
    log::set_filter(std::move(filter));
    log::set_sinks({make_log_writer_sink(std::move(file))});
}

}  // namespace qm::entry
