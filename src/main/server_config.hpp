// The settings of one server: the player's optional-mod choices and a memory figure, in "config.toml" of the
// server's folder under "servers" of the game folder. The server's slug names that folder, so a slug that is
// not one safe folder name is refused before any path is built from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "main/config_io.hpp"

namespace qm::config {

struct ServerConfig {
    // Stored and written back, but a launch takes its memory from the launcher settings.
    std::uint16_t ram_mb = 4096;
    // Keyed by the optional mod's slug; true to have the mod, false not to. A mod without an entry follows its
    // manifest default.
    std::map<std::string, bool> optional_mods;

    static ServerConfig defaults() { return ServerConfig{}; }

    // The file of a server: game folder / "servers" / slug / "config.toml"; an error of the invalid-input kind
    // when the slug is not one safe folder name.
    static Result<std::filesystem::path, IoError> path(const std::filesystem::path& game_dir, std::string_view slug);

    // The server's settings, or, when there is no usable file (or the slug is refused), an empty choice list
    // and `ram_mb` from the requirement in GB clamped to 2..32 (4096 when none is given). Never fails and
    // writes nothing.
    static ServerConfig load_or_default(const std::filesystem::path& game_dir, std::string_view slug,
                                        std::optional<std::int32_t> required_ram_gb);

    // Writes the whole record, creating the server's folder; the first I/O error otherwise.
    Result<Unit, IoError> save(const std::filesystem::path& game_dir, std::string_view slug) const;

    bool operator==(const ServerConfig&) const = default;
};

// The record as the text of its file: `ram_mb`, then the table `optional_mods`.
Result<std::string, IoError> to_toml(const ServerConfig& config);

// The record read from TOML text; the reader's message when the text is not a usable settings file.
Result<ServerConfig, std::string> server_config_from_toml(std::string_view text);

}  // namespace qm::config
