// Reading the download server's answer: the entity tag that stands for the file's MD5, and its size. Plain
// functions of the header texts, so that the tests can feed them what an HTTP library might refuse to pass on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::updater {

// The entity tag for comparison with an MD5: white space trimmed, a "W/" prefix (upper-case W) dropped, then
// every double quote and after them every single quote at both ends removed, ASCII letters lower-cased.
// Nothing more is trimmed after the prefix; the result may be empty.
std::string normalize_etag(std::string_view value);

// True when every byte is visible ASCII (0x20..0x7E) or a tab: a header the self-update may read.
bool is_readable_header(std::string_view value);

// The Content-Length: an optional "+" and decimal digits only, without overflow; 0 for anything else, a header
// that is missing or not readable included.
std::uint64_t read_content_length(std::optional<std::string_view> value);

}  // namespace qm::updater
