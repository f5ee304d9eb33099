/*
 * Builds the catalogue records from parsed JSON. Each reader opens a `Record` over the value,
 * copies the members out by key and lets `finish` decide between the record and an error. The row
 * and the page of a server share a template for their common members, and the page also reads its
 * list of mods as nested records.
 */
#include "api/catalog_json.hpp"

namespace qm::json {

using std::int32_t;
using std::int64_t;
using std::string;

namespace {

// The eleven members that a server page repeats from its catalogue row, with the same types and presence.
template <class T>
void read_row_members(Record& r, T& x) {
    // The template relies on both types naming these members alike, so renaming one in a single
    // type stops the build. `r` is the caller's own `Record`, so these members and the caller's go
    // through the same `finish`.
    x.id = r.required<int64_t>("id");
    x.slug = r.required<string>("slug");
    x.name = r.required<string>("name");
    x.eyebrow = r.optional<string>("eyebrow");
    x.summary = r.required<string>("summary");
    x.description = r.optional<string>("description");
    x.hero_image_url = r.optional<string>("heroImageUrl");
    x.minecraft_version = r.required<string>("minecraftVersion");
    x.status = r.required<string>("status");
    x.server_mode = r.required<string>("serverMode");
    x.difficulty = r.required<string>("difficulty");
}

}  // namespace

Result<api::CatalogServerItem, Error> Decode<api::CatalogServerItem>::read(const Value& v) {
    Record r(v, "struct CatalogServerItem");
    api::CatalogServerItem x;
    read_row_members(r, x);
    // The two memory sizes also occur in the server page but are read in each reader separately,
    // so a change to their keys or types has to be made twice.
    x.minimum_ram_gb = r.optional<int32_t>("minimumRamGb");
    x.recommended_ram_gb = r.optional<int32_t>("recommendedRamGb");
    x.is_online = r.optional<bool>("isOnline");
    x.online = r.optional<bool>("online");
    x.online_players = r.optional<int32_t>("onlinePlayers");
    x.max_players = r.optional<int32_t>("maxPlayers");
    x.mods_count = r.optional<int32_t>("modsCount");
    return r.finish(std::move(x));
}

Result<api::CatalogModItem, Error> Decode<api::CatalogModItem>::read(const Value& v) {
    Record r(v, "struct CatalogModItem");
    api::CatalogModItem x;
    x.id = r.required<int64_t>("id");
    x.slug = r.required<string>("slug");
    x.name = r.required<string>("name");
    x.summary = r.required<string>("summary");
    x.description = r.optional<string>("description");
    x.icon_url = r.optional<string>("iconUrl");
    x.minecraft_version = r.optional<string>("minecraftVersion");
    x.loader = r.optional<string>("loader");
    x.parent_mod_id = r.optional<int64_t>("parentModId");
    // The type to read is deduced from the default, here bool. A mod that sends none of these
    // flags ends up required and enabled by default, but not active.
    x.addon = r.with_default("addon", false);
    x.custom = r.with_default("custom", false);
    x.active = r.with_default("active", false);
    x.optional = r.with_default("optional", false);
    x.required = r.with_default("required", true);
    x.default_enabled = r.with_default("defaultEnabled", true);
    return r.finish(std::move(x));
}

Result<api::CatalogServerDetail, Error> Decode<api::CatalogServerDetail>::read(const Value& v) {
    Record r(v, "struct CatalogServerDetail");
    api::CatalogServerDetail x;
    read_row_members(r, x);
    x.last_wipe_date = r.optional<string>("lastWipeDate");
    x.map_size_blocks = r.optional<int32_t>("mapSizeBlocks");
    x.additional_worlds_size_blocks = r.optional<int32_t>("additionalWorldsSizeBlocks");
    x.minimum_ram_gb = r.optional<int32_t>("minimumRamGb");
    x.recommended_ram_gb = r.optional<int32_t>("recommendedRamGb");
    x.accent_color = r.optional<string>("accentColor");
    // The empty vector is spelled out because a bare {} would give the compiler no type to deduce.
    // A page without "mods" is therefore still accepted, with no mods.
    x.mods = r.with_default("mods", std::vector<api::CatalogModItem>{});
    return r.finish(std::move(x));
}

}  // namespace qm::json
