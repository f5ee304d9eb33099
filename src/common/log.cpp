/*
 * Formats log records and passes them to a replaceable set of spdlog sinks. A Logger asks the
 * shared filter whether its target and level pass; write then builds the body and hands it to one
 * spdlog logger, which sends it through the distributing sink, where the time stamp is put in
 * front. Filter, logger and sinks live in a single State made on first use. Its mutex guards the
 * filter only, as the distributing sink locks its own list.
 */
#include "common/log.hpp"

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>

#include "common/text.hpp"

namespace qm::log {

namespace {

// Ignores case and outer blanks, so " WARNING " is Warn. An unknown word gives nothing, which lets
// Filter::parse try it as a target.
std::optional<Level> parse_level(std::string_view s) {
    auto l = text::to_lower_ascii(text::trim_ascii(s));
    if (l == "trace") return Level::Trace;
    if (l == "debug") return Level::Debug;
    if (l == "info") return Level::Info;
    if (l == "warn" || l == "warning") return Level::Warn;
    if (l == "error" || l == "err") return Level::Error;
    if (l == "off") return Level::Off;
    return std::nullopt;
}

bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == ':' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// No space stands before %v because format_body starts with one. Each call makes a new formatter,
// since a sink takes sole ownership of its own.
std::unique_ptr<spdlog::formatter> line_formatter() {
    return std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ%v", spdlog::pattern_time_type::utc);
}

struct State {
    std::mutex mutex;
    Filter filter = *Filter::parse("warn,quillmarsh_launcher=debug");
    std::shared_ptr<spdlog::sinks::dist_sink_mt> dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::shared_ptr<spdlog::logger> logger;

    // The output sink goes in before the format is set, or it would miss it. The logger's level is
    // opened to trace because filtering is done already; spdlog's default would drop debug
    // records. Each record is flushed at once.
    State() {
        dist->add_sink(std::make_shared<spdlog::sinks::stdout_sink_mt>());
        logger = std::make_shared<spdlog::logger>("quillmarsh", dist);
        logger->set_formatter(line_formatter());
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
    }
};

State& state() {
    static State* s = new State();  // never destroyed: records may come from threads during exit
    return *s;
}

// Words are padded to five characters so that the messages line up.
const char* level_word(Level l) {
    switch (l) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return " INFO";
        case Level::Warn: return " WARN";
        case Level::Error: return "ERROR";
        case Level::Off: return "  OFF";
    }
    return "?";
}

// A plain value stays bare (404); one that is empty or has a blank, quote, backslash, "=" or
// control character is quoted, so that the fields can be told apart.
void append_value(std::string& out, std::string_view v) {
    bool plain = !v.empty();
    for (char c : v)
        if (c == ' ' || c == '"' || c == '\\' || c == '=' || static_cast<unsigned char>(c) < 0x20) plain = false;
    if (plain) {
        out.append(v);
        return;
    }
    out.push_back('"');
    for (char c : v) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace

// Empty parts are skipped, so "warn," is valid, but one bad directive refuses the whole text, as
// does a text without directives. A lone word is tried as a level first, so a target called
// "debug" needs the form "debug=trace".
std::optional<Filter> Filter::parse(std::string_view text) {
    Filter f;
    for (auto part : text::split(text, ',')) {
        part = text::trim_ascii(part);
        if (part.empty()) continue;
        auto eq = part.find('=');
        if (eq == std::string_view::npos) {
            auto lvl = parse_level(part);
            if (lvl) {
                f.directives_.push_back({"", *lvl});
            } else if (valid_target(part)) {
                f.directives_.push_back({std::string(part), Level::Trace});  // a bare target lets everything through
            } else {
                return std::nullopt;
            }
            continue;
        }
        auto target = text::trim_ascii(part.substr(0, eq));
        auto lvl = parse_level(part.substr(eq + 1));
        if (!lvl || !valid_target(target)) return std::nullopt;
        f.directives_.push_back({std::string(target), *lvl});
    }
    if (f.directives_.empty()) return std::nullopt;
    return f;
}

Level Filter::threshold(std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        bool matches = d.target.empty() || text::starts_with(target, d.target);
        if (!matches) continue;
        // The longest matching target wins, and ">=" lets the later of two equal ones win:
        // "info,debug" gives Debug.
        if (!best || d.target.size() >= best->target.size()) best = &d;
    }
    return best ? best->level : Level::Off;
}

bool Filter::enabled(std::string_view target, Level level) const {
    // Off is refused as a record's level, since it would otherwise pass the Off threshold of a
    // target that nothing matches.
    return level != Level::Off && level >= threshold(target);
}

void set_filter(Filter filter) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.filter = std::move(filter);
}

// The lock is released before the record is formatted and written.
bool Logger::enabled(Level level) const {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.filter.enabled(target_, level);
}

// The distributing sink hands its format only to the sinks it holds when the format is set: a sink installed
// later would print spdlog's default pattern, so every new sink gets the record format here.
void set_sinks(std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks) {
    // Formats are set before the sinks go in, as another thread may log to them from then on.
    for (auto& sink : sinks) sink->set_formatter(line_formatter());
    state().dist->set_sinks(std::move(sinks));
}
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
    sink->set_formatter(line_formatter());
    state().dist->add_sink(std::move(sink));
}
// Matches by pointer, so pass the same sink object that was added.
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { state().dist->remove_sink(sink); }

std::string format_body(Level level, std::string_view message, std::initializer_list<Field> fields) {
    std::string out;
    out.reserve(message.size() + 16 + fields.size() * 16);
    out.push_back(' ');
    out += level_word(level);
    out.push_back(' ');
    // One record is one line: a line break in a message (a key or a text from a server, say) must not be able
    // to forge a record of its own.
    for (char c : message) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not count as control characters. Tabs
        // pass; 0x1b comes out as \x1b.
        auto u = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (u < 0x20 && c != '\t') out += fmt::format("\\x{:02x}", u);
        else out.push_back(c);
    }
    for (const auto& f : fields) {
        out.push_back(' ');
        out.append(f.key);
        out.push_back('=');
        append_value(out, f.value);
    }
    return out;
}

void write(Level level, std::string_view message, std::initializer_list<Field> fields) {
    // Indexed by the number of the Level, so the order must follow that enum.
    static constexpr spdlog::level::level_enum map[] = {spdlog::level::trace, spdlog::level::debug,
                                                        spdlog::level::info,  spdlog::level::warn,
                                                        spdlog::level::err,   spdlog::level::off};
    auto body = format_body(level, message, fields);
    // The body is an argument, not the format string, so braces in a message stay plain text.
    state().logger->log(map[static_cast<int>(level)], "{}", body);
}

}  // namespace qm::log
