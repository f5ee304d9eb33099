// A TOML emitter that keeps the order in which keys are written (toml++ writes tables sorted by key, and the
// settings files keep their fields in declaration order). Reading goes through toml++.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::toml_out {

class Writer {
public:
    Writer& string(std::string_view key, std::string_view value);
    Writer& integer(std::string_view key, std::int64_t value);
    Writer& boolean(std::string_view key, bool value);
    Writer& floating(std::string_view key, double value);
    Writer& strings(std::string_view key, const std::vector<std::string>& values);
    // Starts a table `[name]`; the keys written after it belong to it. A blank line goes before it unless it
    // is the first thing in the document.
    Writer& table(std::string_view name);

    const std::string& str() const { return out_; }

private:
    void key(std::string_view k);
    std::string out_;
};

// A key as TOML writes it: bare when it is made of A-Z a-z 0-9 _ -, else a quoted basic string.
std::string format_key(std::string_view key);
// A basic string with TOML's escapes.
std::string quote(std::string_view s);

}  // namespace qm::toml_out
