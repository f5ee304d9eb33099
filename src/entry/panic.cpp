/*
 * Turns a broken invariant or a terminate call into one description and aborts with it. `panic`
 * and the terminate handler meet in `end_process`, which writes the full report once the hook is
 * installed and a single line on standard error before that. The report opens the log by path,
 * without the logger's lock, so it does not block when the failing thread holds that lock.
 */
#include "entry/panic.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "main/data_dir.hpp"
#include "platform/private_file.hpp"

namespace qm::entry {

namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_hook_installed{false};

// The source path from the "src/" folder on, so that reports do not carry the build machine's folders.
std::string_view short_file_name(std::string_view file) {
    // The last "/src/" counts: "/b/src/entry/a.cpp" gives `at` = 2 and so "src/entry/a.cpp"; a
    // path without one stays whole.
    auto at = file.rfind("/src/");
    return at == std::string_view::npos ? file : file.substr(at + 1);
}

void write_file(const fs::path& path, bool append, std::string_view text) {
    std::FILE* f = platform::open_private_file(path, append);
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

[[noreturn]] void end_process(std::string_view description) {
    if (g_hook_installed.load()) {
        report_panic(description);
    } else {
        std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(description.size()), description.data());
    }
    std::abort();
}

[[noreturn]] void on_terminate() {
    std::string description = "terminate called without an active exception";
    if (auto current = std::current_exception()) {
        try {
            // Rethrowing gives the handlers below the exception's type and text, which the bare
            // pointer does not show.
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            description = fmt::format("uncaught exception: {}", e.what());
        } catch (...) {
            description = "uncaught exception of an unknown type";
        }
    }
    end_process(description);
}

}  // namespace

std::string panic_text(std::string_view description) {
    return fmt::format("QuillMarsh Launcher PANIC: {}\n", description);
}

void report_panic(std::string_view description) {
    const std::string text = panic_text(description);
    std::fwrite(text.data(), 1, text.size(), stderr);
    // `text` already ends in a line feed, so this adds an empty line, on standard error only.
    std::fputc('\n', stderr);
    std::fflush(stderr);

    const fs::path logs = config::default_root_dir() / "logs";
    (void)platform::create_private_folders(logs);
    write_file(logs / "launcher_panic.log", false, text);
    write_file(logs / "launcher.log", true, text);
}

void install_panic_hook() {
    // The handler goes in before the flag: a terminate between the two still reaches
    // `end_process`, which then prints the short line.
    std::set_terminate(on_terminate);
    g_hook_installed.store(true);
}

void panic(std::string_view message, std::source_location where) {
    end_process(fmt::format("{}:{}: {}", short_file_name(where.file_name()), where.line(), message));
}

}  // namespace qm::entry
