#include "java/discovery.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/result.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace qm::java {
namespace {

namespace fs = std::filesystem;

const log::Logger log{"quillmarsh_launcher::java"};

// How long a killed child may take to be reaped by its output thread before the check returns anyway.
constexpr auto kReapGrace = std::chrono::seconds(2);

// The launcher names to try in a folder, preferred first: on Windows the windowless "javaw.exe", then
// "java.exe"; elsewhere the one name of the platform.
std::vector<std::string> launcher_names() {
    std::string name(platform::java_executable_name());
    if (name == "java.exe") return {"javaw.exe", "java.exe"};
    return {name};
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);  // follows links
}

// `bin` then the folder itself, each with every launcher name.
std::optional<fs::path> executable_in(const fs::path& dir) {
    for (const auto& base : {dir / "bin", dir}) {
        for (const auto& name : launcher_names()) {
            auto candidate = base / name;
            if (is_file(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

// An unsigned 32-bit decimal number: an optional "+", then digits only.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

bool is_windowed_launcher(const fs::path& exe) {
    auto name = paths::to_utf8(exe.filename());
    return text::iequals_ascii(name, "javaw") || text::iequals_ascii(name, "javaw.exe");
}

// The executable whose version is asked: the console launcher beside a windowed one, when there is one.
fs::path executable_to_ask(const fs::path& exe) {
    if (is_windowed_launcher(exe)) {
        auto console = exe.parent_path() / std::string(platform::java_executable_name());
        if (is_file(console)) return console;
    }
    return exe;
}

}  // namespace

fs::path local_java_dir(const fs::path& game_dir, std::uint32_t major) {
    return game_dir / "java" / std::to_string(major);
}

std::optional<fs::path> find_java_executable(const fs::path& runtime_dir) {
    std::error_code ec;
    (void)fs::status(runtime_dir, ec);
    if (ec) return std::nullopt;
    if (auto found = executable_in(runtime_dir)) return found;
    fs::directory_iterator it(runtime_dir, ec);
    if (ec) return std::nullopt;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        if (!it->is_directory(entry_ec) || entry_ec) continue;
        if (auto found = executable_in(it->path())) return found;
    }
    return std::nullopt;
}

std::optional<VersionOutput> run_java_version_command(const fs::path& exe, std::chrono::milliseconds limit) {
    platform::ProcessOptions options;
    options.program = exe;
    options.args = {"-version"};
    options.remove_env = {"_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS", "JAVA_OPTIONS"};
    options.capture_stdout = true;
    options.capture_stderr = true;
    // Its own group: a kill after the time-out also ends whatever it started, which would hold the pipes open.
    options.own_process_group = true;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return std::nullopt;

    using Outcome = Result<VersionOutput, std::string>;
    auto [sender, receiver] = Channel<Outcome>::make(1);
    const auto path_text = paths::to_utf8(exe);
    // The output thread owns the reading and the reaping, so a child that fills its pipes cannot stall us.
    try {
        std::thread([process = *child, sender = std::move(sender)]() mutable {
            auto out = process.take_stdout();
            auto err_pipe = process.take_stderr();
            auto texts = platform::read_to_end(out, err_pipe);
            auto exit = process.wait();
            if (!exit) {
                sender.send(err(exit.error()));
            } else if (!texts) {
                sender.send(err(texts.error()));
            } else {
                sender.send(VersionOutput{exit->code, std::move(texts->first), std::move(texts->second)});
            }
        }).detach();
    } catch (const std::system_error& e) {
        // No thread to read it: the check fails as a start that failed does, and the runtime is not left behind.
        log.warn(fmt::format("Ошибка выполнения 'java -version' для {}: {}", path_text, e.what()));
        child->kill();
        (void)child->wait();
        return std::nullopt;
    }

    if (auto got = receiver.recv_for(limit)) {
        if (got->ok()) return std::move(*got).value();
        log.warn(fmt::format("Ошибка выполнения 'java -version' для {}: {}", path_text, got->error()));
        return std::nullopt;
    }
    log.warn(fmt::format("Превышен таймаут проверки 'java -version' ({} сек) для {}",
                         std::chrono::duration<double>(limit).count(), path_text));
    // A runtime that hangs is not left behind: kill it and let the output thread reap it.
    child->kill();
    (void)receiver.recv_for(kReapGrace);
    return std::nullopt;
}

std::optional<std::uint32_t> parse_java_major_version(std::string_view text) {
    for (auto line : text::split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find("version") == std::string_view::npos) continue;
        auto open = line.find('"');
        if (open == std::string_view::npos) continue;
        auto close = line.find('"', open + 1);
        if (close == std::string_view::npos) continue;
        auto version = line.substr(open + 1, close - open - 1);
        if (text::starts_with(version, "1.8")) return 8u;
        if (auto major = parse_u32(version.substr(0, version.find('.')))) return major;
    }
    return std::nullopt;
}

bool verify_java_executable(const fs::path& exe) {
    // Only the exit status counts: a runtime that cannot start still prints its complaint to standard error.
    auto output = run_java_version_command(exe);
    return output && output->status == 0;
}

bool verify_java_executable_version(const fs::path& exe, std::uint32_t major) {
    if (auto output = run_java_version_command(executable_to_ask(exe))) {
        auto text = text::sanitize_utf8(!output->err.empty() ? output->err : output->out);
        if (auto found = parse_java_major_version(text)) return output->status == 0 && *found == major;
    }
    return verify_java_executable(exe);
}

}  // namespace qm::java
