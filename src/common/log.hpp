// The logging facility: one compact line per record (UTC time stamp, level, message, then `key=value` fields),
// no module target and no colour codes in the line. Each module logs through its own `Logger`, whose target
// (e.g. "quillmarsh_launcher::api") the process-wide filter matches by prefix, so that levels can be set per module.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog::sinks {
class sink;
}

namespace qm::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

// One structured field of a record.
struct Field {
    std::string_view key;
    std::string value;
};

// A filter of directives "level" and "target=level", comma-separated (as RUST_LOG-style and SPDLOG_LEVEL-style
// filters read). The most specific directive whose target is a prefix of the record's target decides; a record
// that no directive names is dropped.
class Filter {
public:
    static std::optional<Filter> parse(std::string_view text);
    bool enabled(std::string_view target, Level level) const;
    // The lowest level let through for a target.
    Level threshold(std::string_view target) const;

private:
    struct Directive {
        std::string target;  // "" for the bare level
        Level level;
    };
    std::vector<Directive> directives_;
};

// The target prefix of the launcher's own modules.
inline constexpr std::string_view kOwnTarget = "quillmarsh_launcher";

void set_filter(Filter filter);

// Where the formatted lines go (a line ends with "\n"). Until the process entry installs its sinks,
// records go to standard output.
void set_sinks(std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks);
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// Writes one record now, whatever the filter says (the filter is applied by `Logger`).
void write(Level level, std::string_view message, std::initializer_list<Field> fields);

// The body of a record after its time stamp: level, message and fields, e.g. " WARN request failed status=404 path=/x".
std::string format_body(Level level, std::string_view message, std::initializer_list<Field> fields);

// A logger for one target. Loggers are usually namespace-scope constants named by a literal; such a logger
// stays usable while the process exits (detached threads may still log), since its name is never freed.
class Logger {
public:
    explicit Logger(const char* target) : target_(target) {}
    explicit Logger(std::string target) : owned_(std::move(target)), target_(owned_) {}
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    std::string_view target() const { return target_; }
    bool enabled(Level level) const;

    void log(Level level, std::string_view message, std::initializer_list<Field> fields = {}) const {
        if (enabled(level)) write(level, message, fields);
    }
    void trace(std::string_view m, std::initializer_list<Field> f = {}) const { log(Level::Trace, m, f); }
    void debug(std::string_view m, std::initializer_list<Field> f = {}) const { log(Level::Debug, m, f); }
    void info(std::string_view m, std::initializer_list<Field> f = {}) const { log(Level::Info, m, f); }
    void warn(std::string_view m, std::initializer_list<Field> f = {}) const { log(Level::Warn, m, f); }
    void error(std::string_view m, std::initializer_list<Field> f = {}) const { log(Level::Error, m, f); }

private:
    std::string owned_;
    std::string_view target_;
};

}  // namespace qm::log
