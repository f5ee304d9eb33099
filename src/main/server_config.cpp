/*
 * Converts one server's settings to and from a TOML file in that server's folder under the game
 * folder. Loading and saving both begin with path, which refuses an unsuitable slug before the
 * disk is touched. Loading then hides every failure behind defaults derived from the server's
 * memory requirement, while saving returns the first error it meets. A file that reads is taken as
 * it is, without merging in those defaults.
 */
#include "main/server_config.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "common/toml_writer.hpp"
#include "main/config_toml.hpp"

namespace qm::config {

namespace fs = std::filesystem;

namespace {

ServerConfig derived_defaults(std::optional<std::int32_t> required_ram_gb) {
    ServerConfig c;
    // Clamped before multiplying, so the product can neither overflow nor leave the 16-bit range:
    // 1 gives 2048, 6 gives 6144 and 64 gives 32768.
    if (required_ram_gb) c.ram_mb = static_cast<std::uint16_t>(std::clamp<std::int32_t>(*required_ram_gb, 2, 32) * 1024);
    return c;
}

}  // namespace

Result<fs::path, IoError> ServerConfig::path(const fs::path& game_dir, std::string_view slug) {
    if (!paths::is_safe_component(slug))
        return err(IoError{std::make_error_code(std::errc::invalid_argument),
                           "недопустимый slug сервера: он должен быть одним именем папки"});
    return game_dir / "servers" / paths::from_utf8(slug) / "config.toml";
}

ServerConfig ServerConfig::load_or_default(const fs::path& game_dir, std::string_view slug,
                                           std::optional<std::int32_t> required_ram_gb) {
    auto file = path(game_dir, slug);
    if (!file) return derived_defaults(required_ram_gb);
    std::error_code ec;
    if (auto st = fs::status(*file, ec); !ec && fs::exists(st)) {
        if (auto text = read_text_file(*file)) {
            if (auto read = server_config_from_toml(*text)) return std::move(*read);
        }
    }
    return derived_defaults(required_ram_gb);
}

Result<Unit, IoError> ServerConfig::save(const fs::path& game_dir, std::string_view slug) const {
    auto file = path(game_dir, slug);
    if (!file) return err(file.error());
    if (auto dirs = create_parent_dirs(*file); !dirs) return dirs;
    auto text = to_toml(*this);
    if (!text) return err(text.error());
    return write_file(*file, *text);
}

Result<std::string, IoError> to_toml(const ServerConfig& c) {
    toml_out::Writer w;
    // The number must come before the table is opened, since in TOML the keys after a table header
    // belong to that table.
    w.integer("ram_mb", c.ram_mb).table("optional_mods");
    for (const auto& [id, enabled] : c.optional_mods) {
        if (!text::is_valid_utf8(id)) return err(IoError::general("an optional mod's key is not valid UTF-8"));
        w.boolean(id, enabled);
    }
    return w.str();
}

Result<ServerConfig, std::string> server_config_from_toml(std::string_view text) {
    auto doc = toml_in::parse(text);
    if (!doc) return err(doc.error());
    const toml::table& t = *doc;

    auto ram = toml_in::u16(t, "ram_mb");
    if (!ram) return err(ram.error());
    ServerConfig c;
    // A file without the key gets 4096, whatever memory the server requires.
    c.ram_mb = ram->value_or(4096);

    if (const toml::node* mods = t.get("optional_mods")) {
        const toml::table* table = mods->as_table();
        if (!table) return err(toml_in::type_error("optional_mods", "a table", *mods));
        for (const auto& [key, value] : *table) {
            const auto* flag = value.as_boolean();
            // One entry of another type rejects the whole file, so load_or_default drops the
            // file's ram_mb as well.
            if (!flag) return err(toml_in::type_error(fmt::format("optional_mods.{}", key.str()), "a boolean", value));
            c.optional_mods[std::string(key.str())] = flag->get();
        }
    }
    return c;
}

}  // namespace qm::config
