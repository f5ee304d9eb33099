/*
 * Builds a TOML document as one growing string, strictly in the order of the calls. Each value
 * call adds one finished line, with names and texts escaped on the way in. A table has no closing
 * mark, so top-level keys must be written before the first table, and the caller must not repeat a
 * key, since nothing here checks for it.
 */
#include "common/toml_writer.hpp"

#include <fmt/format.h>

#include <cmath>

namespace qm::toml_out {

std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (u < 0x20 || u == 0x7F) out += fmt::format("\\u{:04X}", u);
                else out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

std::string format_key(std::string_view key) {
    // An empty key cannot be bare, so it is written as "".
    bool bare = !key.empty();
    for (char c : key) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) bare = false;
    }
    return bare ? std::string(key) : quote(key);
}

void Writer::key(std::string_view k) {
    out_ += format_key(k);
    out_ += " = ";
}

Writer& Writer::string(std::string_view k, std::string_view value) {
    key(k);
    out_ += quote(value);
    out_ += '\n';
    return *this;
}

Writer& Writer::integer(std::string_view k, std::int64_t value) {
    key(k);
    out_ += std::to_string(value);
    out_ += '\n';
    return *this;
}

Writer& Writer::boolean(std::string_view k, bool value) {
    key(k);
    out_ += value ? "true" : "false";
    out_ += '\n';
    return *this;
}

Writer& Writer::floating(std::string_view k, double value) {
    key(k);
    if (std::isnan(value)) out_ += "nan";
    else if (std::isinf(value)) out_ += value > 0 ? "inf" : "-inf";
    else {
        auto s = fmt::format("{}", value);
        // 3.0 formats as "3", which TOML would read as an integer.
        if (s.find_first_of(".eE") == std::string::npos) s += ".0";
        out_ += s;
    }
    out_ += '\n';
    return *this;
}

Writer& Writer::strings(std::string_view k, const std::vector<std::string>& values) {
    key(k);
    out_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out_ += ", ";
        out_ += quote(values[i]);
    }
    out_ += "]\n";
    return *this;
}

Writer& Writer::table(std::string_view name) {
    if (!out_.empty()) out_ += '\n';
    out_ += '[';
    // The name is one key: "a.b" gives ["a.b"], not a table inside another.
    out_ += format_key(name);
    out_ += "]\n";
    return *this;
}

}  // namespace qm::toml_out
