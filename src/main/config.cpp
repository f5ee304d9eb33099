/*
 * Loads, checks and saves the launcher settings and brings over the game data of the earlier
 * layout. A load goes one of two ways: an existing settings file is parsed, its folder and address
 * are corrected and the result is validated; without a file the legacy settings are imported or
 * defaults are written. Both ways settle the game folder before legacy data is copied into it. A
 * save validates the record and then writes all of it, so a save in the middle of a load stores
 * the corrections made up to that point.
 */
#include "main/config.hpp"

#include <fmt/format.h>

#include <array>

#include "common/log.hpp"
#include "common/memory_rule.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "common/toml_writer.hpp"
#include "common/uuid.hpp"
#include "main/config_toml.hpp"
#include "platform/plain_files.hpp"
#include "platform/known_folders.hpp"
#include "platform/platform.hpp"

namespace qm::config {

namespace fs = std::filesystem;

namespace {

const log::Logger log{"quillmarsh_launcher::config"};

// The API URL as every rule compares it: white space trimmed, then every trailing "/" removed.
std::string_view url_form(std::string_view url) {
    // The result is a view into the caller's string, which must outlive it.
    auto s = text::trim(url);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

// Plain http to this machine, with the port (if any) right after the host. The port must be digits up to the
// end of the authority: "http://localhost:x@example.org" names the host example.org, not this machine.
bool is_loopback(std::string_view form) {
    for (std::string_view host : {"http://localhost", "http://127.0.0.1"}) {
        if (form == host) return true;
        if (form.size() <= host.size() + 1 || form.substr(0, host.size()) != host || form[host.size()] != ':') continue;
        auto port = form.substr(host.size() + 1);
        port = port.substr(0, port.find_first_of("/?#"));
        if (!port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos) return true;
    }
    return false;
}

// An empty address counts as local, so a load and `normalized_api_url` put the production address
// in its place, while `is_acceptable_api_url` refuses it.
bool is_local(std::string_view form) { return form.empty() || is_loopback(form); }

bool is_acceptable_api_url(std::string_view url) {
    auto form = url_form(url);
    // Loopback passes so that a record still holding a local address, such as an imported one, can
    // be saved.
    return text::starts_with(form, "https://") || is_loopback(form);
}

fs::path file_in(const fs::path& data_dir) { return data_dir / "config.toml"; }

// Keeps the file that failed to load beside it (replacing an older copy), so that the defaults the caller goes
// on with do not silently replace the user's settings at the next save.
void keep_broken_file(const fs::path& file, ConfigError& error) {
    fs::path backup = file;
    // `+=` extends the file name itself to "config.toml.broken"; `/=` would name an entry below
    // the file.
    backup += ".broken";
    if (auto ec = platform::copy_file_over(file, backup)) {
        log.warn(fmt::format("Не удалось загрузить настройки: {}; сохранить копию файла не удалось: {}", error.text(),
                             ec.message()));
        return;
    }
    log.warn(fmt::format("Не удалось загрузить настройки: {}; файл сохранён как {}", error.text(),
                         paths::to_utf8(backup)));
    // Set only once the copy exists, and moved last because the log line above still reads the
    // path.
    error.kept_copy = std::move(backup);
}

// Steps 5 to 10 of the load: the settings file exists.
Result<LauncherConfig, ConfigError> load_existing(const LoadContext& context, const fs::path& file) {
    auto text = read_text_file(file);
    if (!text) return err(ConfigError::io_error(text.error()));
    auto read = from_toml(*text, context.data_dir);
    if (!read) return err(read.error());
    LauncherConfig config = std::move(*read);

    // A relative folder would be taken against whatever folder the launcher was started from, a different one at
    // every start. Rather than guess, the file counts as unreadable: it is kept, and the player is told.
    auto game_folder = absolute_game_folder(config.game_directory, context.home);
    if (!game_folder)
        return err(ConfigError::relative_game_directory(text::sanitize_utf8(paths::to_utf8(config.game_directory))));
    config.game_directory = std::move(*game_folder);

    // Comes before the environment override, so an address from the variable is not touched by
    // this reset. A failed save is ignored: the record in memory already has the production
    // address, and a file left unchanged is reset again at the next start.
    if (is_local(url_form(config.api_base_url))) {
        log.info(fmt::format("Сброс локального URL API в релизной сборке на прод: {}", kProductionApiUrl));
        config.api_base_url = std::string(kProductionApiUrl);
        (void)config.save_to(file);
    }

    // An unset, blank or non-UTF-8 variable leaves the address as it is; `to_toml` would refuse a
    // value that is not UTF-8.
    if (const auto& v = context.api_url_override; v && text::is_valid_utf8(*v)) {
        auto trimmed = text::trim(*v);
        if (!trimmed.empty()) config.api_base_url = std::string(trimmed);
    }

    // Placed after the override, so that the address checked is the one in force. This is also
    // where a memory size outside the range is refused, since `from_toml` checks only that it fits
    // 16 bits.
    if (auto valid = config.validate(); !valid) return err(valid.error());

    // Only a token stored as an empty string is empty here, because `from_toml` generates one for
    // a missing key. Unlike the address reset above, a failed save fails the load.
    if (config.client_token.empty()) {
        config.client_token = new_client_token();
        if (auto saved = config.save_to(file); !saved) return err(saved.error());
    }

    // Needs the final, absolute game folder, so it runs last. It is repeated at every load, but
    // folders already present in the game folder are skipped.
    migrate_legacy_data_if_needed(config.game_directory, context.legacy);
    return config;
}

// The legacy settings file, when there is one that reads as settings.
std::optional<LauncherConfig> read_legacy(const LoadContext& context) {
    // Every failure in here gives nothing rather than an error, so an absent or malformed legacy
    // file leads `first_start` on to the defaults.
    if (!context.legacy) return std::nullopt;
    auto text = read_text_file(context.legacy->config_dir / "config.toml");
    if (!text) return std::nullopt;
    auto read = from_toml(*text, context.data_dir);
    if (!read) return std::nullopt;
    return std::move(*read);
}

// Steps 2 to 4: no settings file yet.
Result<LauncherConfig, ConfigError> first_start(const LoadContext& context, const fs::path& file) {
    if (auto imported = read_legacy(context)) {
        LauncherConfig config = std::move(*imported);
        // `context.legacy` is set here, since `read_legacy` returns settings only when it is.
        // Settings that point at the old layout's own game folder move to the new data folder;
        // otherwise the migration below would find source and target equal and copy nothing.
        if (paths::same_path(config.game_directory, context.legacy->data_dir / "game"))
            config.game_directory = context.data_dir;
        if (auto folder = absolute_game_folder(config.game_directory, context.home)) {
            config.game_directory = std::move(*folder);
        } else {
            // Logged before the assignment below overwrites the folder being reported.
            log.warn(fmt::format("Импортированная папка игры не является абсолютным путём ({}), используется {}",
                                 text::sanitize_utf8(paths::to_utf8(config.game_directory)),
                                 paths::to_utf8(context.data_dir)));
            config.game_directory = context.data_dir;
        }
        if (config.client_token.empty()) config.client_token = new_client_token();
        // An imported address gets the same check as every later load: a password must never go out in clear
        // to another host. A local address stays; `normalized_api_url` already avoids it and the next start
        // resets it.
        if (!is_local(url_form(config.api_base_url)) && !is_acceptable_api_url(config.api_base_url)) {
            log.warn(fmt::format("Небезопасный URL API в импортированных настройках заменён на прод: {}",
                                 kProductionApiUrl));
            config.api_base_url = std::string(kProductionApiUrl);
        }
        (void)config.save_to(file);
        migrate_legacy_data_if_needed(config.game_directory, context.legacy);
        return config;
    }
    LauncherConfig config = LauncherConfig::defaults_in(context.data_dir);
    // Here a failed save ends the load with an error, whereas the import above goes on with the
    // settings it has in memory.
    if (auto saved = config.save_to(file); !saved) return err(saved.error());
    migrate_legacy_data_if_needed(config.game_directory, context.legacy);
    return config;
}

// Moves a key's value out of its read result; keeps the message of a failure instead.
template <class T>
bool take(Result<std::optional<T>, std::string> read, std::optional<T>& into, std::string& problem) {
    // Returning false stops the `&&` chain in `from_toml`, so the message kept is that of the
    // first bad key.
    if (!read) {
        problem = std::move(read).error();
        return false;
    }
    // A missing key arrives as an empty optional and still counts as success; the caller fills in
    // the default.
    into = std::move(read).value();
    return true;
}

// `read_text_file` refuses a file that is not valid UTF-8, so a bad value written out would make
// the settings unreadable at the next load. The error names the key but leaves out the value.
Result<Unit, ConfigError> require_utf8(std::string_view key, std::string_view value) {
    if (text::is_valid_utf8(value)) return ok();
    return err(ConfigError::serialize(fmt::format("the value of `{}` is not valid UTF-8", key)));
}

}  // namespace

std::string ConfigError::text() const {
    switch (kind) {
        case Kind::InsecureApiUrl: return "production API должен использовать HTTPS";
        case Kind::MemoryOutOfRange: return "память должна быть в диапазоне 2048–32768 МБ";
        case Kind::Io: return fmt::format("ошибка файла настроек: {}", io.text());
        case Kind::Parse: return fmt::format("ошибка формата настроек: {}", message);
        case Kind::Serialize: return fmt::format("ошибка сериализации настроек: {}", message);
        case Kind::RelativeGameDirectory: return fmt::format("путь к директории игры не абсолютный: {}", message);
    }
    // Reached only by a value outside the enumeration, since each kind returns above.
    return {};
}

LoadContext LoadContext::current() { return of(DataFolders::from_environment()); }

LoadContext LoadContext::of(const DataFolders& folders) {
    return LoadContext{folders.root, folders.legacy, platform::env(kApiUrlVariable), folders.home};
}

std::optional<fs::path> absolute_game_folder(const fs::path& folder, const std::optional<fs::path>& home) {
    if (folder.is_absolute()) return folder;
    auto part = folder.begin();
    // The end test must precede the dereference, because an empty path has no first component.
    // Whole components are compared, so "~user/x" does not match "~".
    if (part == folder.end() || *part != "~" || !home || !home->is_absolute()) return std::nullopt;
    fs::path expanded = *home;
    // A trailing separator shows up as an empty last component; appending it would leave a
    // separator at the end. With home "/home/u", "~/Games/" becomes "/home/u/Games".
    for (++part; part != folder.end(); ++part)
        if (!part->empty()) expanded /= *part;
    return expanded;
}

fs::path config_path() { return file_in(default_root_dir()); }

std::string new_client_token() { return random_uuid_v4().hex(); }

LauncherConfig LauncherConfig::defaults() { return defaults_in(default_root_dir()); }

LauncherConfig LauncherConfig::defaults_in(const fs::path& data_dir) {
    LauncherConfig c;
    c.api_base_url = std::string(kProductionApiUrl);
    c.game_directory = data_dir;
    // `from_toml` and the member initialiser repeat this number, so a new default has to be
    // entered in all three places.
    c.memory_mb = 4096;
    c.client_token = new_client_token();
    c.debug_mode = false;
    return c;
}

Result<LauncherConfig, ConfigError> LauncherConfig::load() { return load_from(LoadContext::current()); }

Result<LauncherConfig, ConfigError> LauncherConfig::load_from(const LoadContext& context) {
    const fs::path file = file_in(context.data_dir);
    std::error_code ec;
    auto st = fs::status(file, ec);
    if (ec || !fs::exists(st)) return first_start(context, file);
    auto loaded = load_existing(context, file);
    if (!loaded) {
        // Taken out as a modifiable value, so that `keep_broken_file` can add the path of the copy
        // before the error is returned.
        ConfigError error = std::move(loaded).error();
        keep_broken_file(file, error);
        return err(std::move(error));
    }
    return loaded;
}

Result<Unit, ConfigError> LauncherConfig::validate() const {
    if (!is_acceptable_api_url(api_base_url)) return err(ConfigError::insecure_api_url());
    // Both bounds are allowed values. `ConfigError::text` spells the range out as fixed text, so a
    // change to these constants has to be carried over there.
    if (memory_mb < memory_rule::kLeastMb || memory_mb > memory_rule::kCapMb) return err(ConfigError::memory_out_of_range());
    return ok();
}

std::string LauncherConfig::normalized_api_url() const {
    auto form = url_form(api_base_url);
    if (is_local(form)) return std::string(kProductionApiUrl);
    return std::string(form);
}

Result<Unit, ConfigError> LauncherConfig::save() const { return save_to(config_path()); }

Result<Unit, ConfigError> LauncherConfig::save_to(const fs::path& file) const {
    // Validation and conversion to text both come before the write, so a record that fails either
    // leaves the existing file as it was.
    if (auto valid = validate(); !valid) return err(valid.error());
    if (auto dirs = create_parent_dirs(file); !dirs) return err(ConfigError::io_error(dirs.error()));
    auto text = to_toml(*this);
    if (!text) return err(text.error());
    if (auto written = write_file(file, *text); !written) return err(ConfigError::io_error(written.error()));
    return ok();
}

Result<std::string, ConfigError> to_toml(const LauncherConfig& c) {
    // Held in named strings because the array below stores only views; a temporary would be gone
    // before the loop reads it.
    const std::string game_directory = paths::to_utf8(c.game_directory);
    const std::string last_version = c.last_version.value_or("");
    const std::array<std::pair<std::string_view, std::string_view>, 4> texts{{{"api_base_url", c.api_base_url},
                                                                             {"game_directory", game_directory},
                                                                             {"client_token", c.client_token},
                                                                             {"last_version", last_version}}};
    // All texts are checked before the writer starts, and the first bad one in this order is the
    // one reported.
    for (auto [key, value] : texts) {
        if (auto checked = require_utf8(key, value); !checked) return err(checked.error());
    }
    toml_out::Writer w;
    w.string("api_base_url", c.api_base_url)
        .string("game_directory", game_directory)
        .integer("memory_mb", c.memory_mb)
        .string("client_token", c.client_token)
        .boolean("debug_mode", c.debug_mode);
    if (c.last_version) w.string("last_version", *c.last_version);
    return w.str();
}

Result<LauncherConfig, ConfigError> from_toml(std::string_view text, const fs::path& data_dir) {
    auto doc = toml_in::parse(text);
    if (!doc) return err(ConfigError::parse(doc.error()));
    const toml::table& t = *doc;

    std::optional<std::string> api, game, token, version;
    std::optional<std::uint16_t> memory;
    std::optional<bool> debug;
    // Doubles as the success flag: it stays empty unless a read failed, which relies on every
    // reader giving a non-empty message.
    std::string problem;
    (void)(take(toml_in::string(t, "api_base_url"), api, problem) &&
           take(toml_in::string(t, "game_directory"), game, problem) &&
           take(toml_in::u16(t, "memory_mb"), memory, problem) &&
           take(toml_in::string(t, "client_token"), token, problem) &&
           take(toml_in::boolean(t, "debug_mode"), debug, problem) &&
           take(toml_in::string(t, "last_version"), version, problem));
    if (!problem.empty()) return err(ConfigError::parse(problem));

    LauncherConfig c;
    c.api_base_url = api.value_or(std::string(kProductionApiUrl));
    // The folder is taken as written, even when relative or starting with "~"; `load_existing` and
    // `first_start` resolve it afterwards.
    c.game_directory = game ? paths::from_utf8(*game) : data_dir;
    c.memory_mb = memory.value_or(4096);
    // A conditional instead of `value_or`, whose argument would be evaluated, and a token
    // generated, even when the file has one.
    c.client_token = token ? *token : new_client_token();
    c.debug_mode = debug.value_or(false);
    c.last_version = version;
    return c;
}

void migrate_legacy_data_if_needed(const fs::path& game_dir) { migrate_legacy_data_if_needed(game_dir, project_dirs()); }

void migrate_legacy_data_if_needed(const fs::path& game_dir, const std::optional<ProjectDirs>& legacy) {
    if (!legacy) return;
    const fs::path legacy_game = legacy->data_dir / "game";
    std::error_code ec;
    if (!fs::exists(legacy_game, ec) || ec) return;
    // When the game folder is the legacy one, the data is already in place.
    if (paths::same_path(legacy_game, game_dir)) return;
    for (const char* name : {"java", "clients", "assets"}) {
        const fs::path from = legacy_game / name;
        const fs::path to = game_dir / name;
        bool have_source = fs::exists(from, ec) && !ec;
        if (!have_source) continue;
        bool have_target = fs::exists(to, ec);
        // A target that exists is left alone and never merged with the source; one whose state
        // cannot be determined is skipped too.
        if (ec || have_target) continue;
        (void)copy_dir_recursive(from, to);
    }
}

Result<Unit, IoError> copy_dir_recursive(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec)) return ok();
    fs::create_directories(to, ec);
    if (ec) return err(IoError::from(ec));
    fs::directory_iterator it(from, ec);
    if (ec) return err(IoError::from(ec));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return err(IoError::from(ec));
        const auto& entry = *it;
        // The type of the entry itself, without following links: a link to a folder is not
        // descended into, so a link back to a parent cannot cause endless recursion.
        auto type = entry.symlink_status(ec).type();
        if (ec) return err(IoError::from(ec));
        const fs::path target = to / entry.path().filename();
        if (type == fs::file_type::directory) {
            // The recursive call creates `target` before listing the source, so empty folders are
            // reproduced as well.
            if (auto copied = copy_dir_recursive(entry.path(), target); !copied) return copied;
        } else {
            if (auto failed = platform::copy_file_over(entry.path(), target)) return err(IoError::from(failed));
        }
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop before the
    // check at the top of its body; the error is picked up here.
    if (ec) return err(IoError::from(ec));
    return ok();
}

}  // namespace qm::config
