// The file operations under the launcher settings and the per-server settings, with the I/O error that both
// report: whole-file reads and writes that give the system's error instead of throwing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.hpp"
#include "platform/durable_file.hpp"

namespace qm::config {

// An I/O error: the system's code and the text shown for it. An error of the general kind (a failure of the
// TOML writer) carries no code, only its message.
struct IoError {
    std::error_code code;
    std::string message;

    static IoError from(std::error_code code) { return IoError{code, code.message()}; }
    static IoError general(std::string message) { return IoError{{}, std::move(message)}; }
    const std::string& text() const { return message; }
    bool operator==(const IoError&) const = default;
};

// The whole content of a file as text; a file that is not valid UTF-8 fails with `illegal_byte_sequence`.
Result<std::string, IoError> read_text_file(const std::filesystem::path& path);

// Creates the file or replaces it whole: the file is either the old one or the complete new one, whatever
// happens meanwhile (see platform::replace_file_synced; `rename` is for tests that make that step fail). The
// file is readable by the user alone (it may hold the client token or the player's name).
Result<Unit, IoError> write_file(const std::filesystem::path& path, std::string_view bytes,
                                 const platform::RenameStep& rename = {});

// Creates the folder that holds the file, with every missing parent; the folders made are open to the user alone.
Result<Unit, IoError> create_parent_dirs(const std::filesystem::path& file);

}  // namespace qm::config
