// The launcher settings: the record kept in "config.toml" of the data folder, its defaults, its load at start
// (with the import of the earlier layout's settings and game data), its save and the API address that every
// back-end client is built with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "main/config_io.hpp"
#include "main/data_dir.hpp"

namespace qm::config {

// The network's back end. Settings that name a local address are pointed here.
inline constexpr std::string_view kProductionApiUrl = "https://api.quillmarsh.net/api";

// The environment variable that points one run at another back end.
inline constexpr const char* kApiUrlVariable = "QUILLMARSH_API_URL";

// The error of loading, saving and validating the settings; `text()` is what the user reads.
struct ConfigError {
    enum class Kind { InsecureApiUrl, MemoryOutOfRange, Io, Parse, Serialize, RelativeGameDirectory };

    Kind kind;
    IoError io;           // Io: the failed file operation
    std::string message;  // Parse, Serialize: the TOML reader's or writer's message; RelativeGameDirectory: the folder
    // A load of an existing file that failed: the copy of the file kept beside it, when one could be made.
    std::optional<std::filesystem::path> kept_copy;

    static ConfigError insecure_api_url() { return {Kind::InsecureApiUrl, {}, {}, {}}; }
    static ConfigError memory_out_of_range() { return {Kind::MemoryOutOfRange, {}, {}, {}}; }
    static ConfigError io_error(IoError e) { return {Kind::Io, std::move(e), {}, {}}; }
    static ConfigError parse(std::string m) { return {Kind::Parse, {}, std::move(m), {}}; }
    static ConfigError serialize(std::string m) { return {Kind::Serialize, {}, std::move(m), {}}; }
    static ConfigError relative_game_directory(std::string folder) {
        return {Kind::RelativeGameDirectory, {}, std::move(folder), {}};
    }

    std::string text() const;
    bool operator==(const ConfigError&) const = default;
};

// What a load depends on besides the files: the data folder, the legacy folders, the value of
// `QUILLMARSH_API_URL` as the environment holds it (nothing when unset) and the home folder that a game folder
// written "~/…" lies in (nothing when unknown).
struct LoadContext {
    std::filesystem::path data_dir;
    std::optional<ProjectDirs> legacy;
    std::optional<std::string> api_url_override;
    std::optional<std::filesystem::path> home;

    // The context of this process: `default_root_dir`, `project_dirs`, the variable and `platform::home_dir`, read
    // now.
    static LoadContext current();
    // The context of the launcher's folders, with the variable read now.
    static LoadContext of(const DataFolders& folders);
};

// The game folder that a folder typed or stored as `folder` names. A first component "~" (the folder alone, or
// followed by a separator) stands for `home`; any other path must be absolute. Nothing when it names no absolute
// folder ("Games", "./x", "~user/x", ""), or when it starts with "~" and no home is known: the working folder,
// which changes from one start to the next, is never what a game folder is taken against.
std::optional<std::filesystem::path> absolute_game_folder(const std::filesystem::path& folder,
                                                          const std::optional<std::filesystem::path>& home);

// The settings file: the data folder joined with "config.toml".
std::filesystem::path config_path();

// The user settings. The fields are in the order of the file's keys.
struct LauncherConfig {
    std::string api_base_url;
    std::filesystem::path game_directory;
    std::uint16_t memory_mb = 4096;
    std::string client_token;
    bool debug_mode = false;
    std::optional<std::string> last_version;

    // The defaults, with a newly generated client token and the data folder as the game folder.
    static LauncherConfig defaults();
    static LauncherConfig defaults_in(const std::filesystem::path& data_dir);

    // Reads the settings at start (importing or creating them on the first start) and copies the legacy game
    // data into the game folder. An existing file that fails to load is kept beside itself as
    // "config.toml.broken" before the error is returned (its path in `ConfigError::kept_copy`), so that the
    // defaults the caller falls back to never replace the only copy of the user's settings. A file whose game
    // folder is neither absolute nor "~/…" fails to load.
    static Result<LauncherConfig, ConfigError> load();
    static Result<LauncherConfig, ConfigError> load_from(const LoadContext& context);

    // Validates and writes the whole record to `config_path()` (or the given file), creating its folder.
    Result<Unit, ConfigError> save() const;
    Result<Unit, ConfigError> save_to(const std::filesystem::path& file) const;

    // The API address first, then the memory; the first failure is returned.
    Result<Unit, ConfigError> validate() const;

    // The base URL a back-end client is built with: trimmed, without trailing "/", and the production URL in
    // place of a local one.
    std::string normalized_api_url() const;

    bool operator==(const LauncherConfig&) const = default;
};

// The settings as the text of "config.toml", keys in field order, `last_version` left out when absent.
Result<std::string, ConfigError> to_toml(const LauncherConfig& config);

// The settings read from TOML text; a missing key takes its default (the game folder from `data_dir`, a new
// client token).
Result<LauncherConfig, ConfigError> from_toml(std::string_view text, const std::filesystem::path& data_dir);

// A newly generated client token: a random version-4 UUID as 32 lower-case hex digits.
std::string new_client_token();

// Copies "java", "clients" and "assets" of the legacy game folder into the game folder where the game folder
// lacks them. Silent: every failure is skipped.
void migrate_legacy_data_if_needed(const std::filesystem::path& game_dir);
void migrate_legacy_data_if_needed(const std::filesystem::path& game_dir, const std::optional<ProjectDirs>& legacy);

// Copies a folder tree; a missing source is no error. Links are copied as files. The first failure ends the
// copy; what was copied stays.
Result<Unit, IoError> copy_dir_recursive(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qm::config
