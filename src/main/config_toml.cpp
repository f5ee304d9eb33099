/*
 * Parses TOML text and reads single typed values out of the table, reporting failures as message
 * strings instead of exceptions. The readers share one contract: an absent key is a success
 * holding an empty optional, while a present key of the wrong type is an error, so callers can
 * apply defaults without hiding a mistyped value.
 */
#include "main/config_toml.hpp"

#include <fmt/format.h>

#include <limits>

namespace qm::config::toml_in {

namespace {

std::string_view type_name(toml::node_type t) {
    switch (t) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a float";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date-time";
        case toml::node_type::none: break;
    }
    return "nothing";
}

}  // namespace

// For `memory_mb = "4096"` the text ends in "expected an integer, found a string"; the articles
// come from `type_name` and from the caller's `expected`.
std::string type_error(std::string_view key, std::string_view expected, const toml::node& found) {
    return fmt::format("invalid type for key `{}`: expected {}, found {}", key, expected, type_name(found.type()));
}

Result<toml::table, std::string> parse(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& e) {
        // Caught ahead of the general handler because only this exception type carries a position
        // in the text.
        const auto& where = e.source().begin;
        return err(fmt::format("{} (line {}, column {})", e.description(), where.line, where.column));
    } catch (const std::exception& e) {
        return err(std::string(e.what()));
    }
}

Result<std::optional<std::string>, std::string> string(const toml::table& t, std::string_view key) {
    const toml::node* n = t.get(key);
    if (!n) return std::optional<std::string>();
    if (auto* v = n->as_string()) return std::optional<std::string>(v->get());
    return err(type_error(key, "a string", *n));
}

Result<std::optional<bool>, std::string> boolean(const toml::table& t, std::string_view key) {
    const toml::node* n = t.get(key);
    if (!n) return std::optional<bool>();
    if (auto* v = n->as_boolean()) return std::optional<bool>(v->get());
    return err(type_error(key, "a boolean", *n));
}

Result<std::optional<std::uint16_t>, std::string> u16(const toml::table& t, std::string_view key) {
    const toml::node* n = t.get(key);
    if (!n) return std::optional<std::uint16_t>();
    // Nothing is converted: a float such as 4096.0 gives null here and is reported as a wrong
    // type.
    auto* v = n->as_integer();
    if (!v) return err(type_error(key, "an integer", *n));
    std::int64_t x = v->get();
    // Tested on the 64-bit value before narrowing, since the cast would wrap 70000 to 4464.
    if (x < 0 || x > std::numeric_limits<std::uint16_t>::max())
        return err(fmt::format("invalid value for key `{}`: {} is outside 0 to 65535", key, x));
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(x));
}

}  // namespace qm::config::toml_in
