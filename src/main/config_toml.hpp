// Reading the settings files through toml++: the document, and the typed values of its keys with the messages
// that a wrong type or an out-of-range number gives. Shared by the launcher and the per-server settings.
#pragma once

#include <toml++/toml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qm::config::toml_in {

// The document, or the reader's message (with the line and column of the fault).
Result<toml::table, std::string> parse(std::string_view text);

// The value of a key of the table: nothing when the key is missing, the message when it has another type
// (or, for the 16-bit number, lies outside 0 to 65535).
Result<std::optional<std::string>, std::string> string(const toml::table& t, std::string_view key);
Result<std::optional<bool>, std::string> boolean(const toml::table& t, std::string_view key);
Result<std::optional<std::uint16_t>, std::string> u16(const toml::table& t, std::string_view key);

// "expected a string, found an integer" for a key.
std::string type_error(std::string_view key, std::string_view expected, const toml::node& found);

}  // namespace qm::config::toml_in
