// The catalogue records: one server row of the catalogue, the page of one server and one of its mods.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::api {

// Optional members are those the answer may leave out, so an absent player count stays distinct
// from a count of zero.
struct CatalogServerItem {
    std::int64_t id = 0;
    std::string slug;
    std::string name;
    std::optional<std::string> eyebrow;
    std::string summary;
    std::optional<std::string> description;
    std::optional<std::string> hero_image_url;
    std::string minecraft_version;
    std::string status;
    std::string server_mode;
    std::string difficulty;
    std::optional<std::int32_t> minimum_ram_gb;
    std::optional<std::int32_t> recommended_ram_gb;
    // This and `online` come from two separate keys, "isOnline" and "online". Both are kept as
    // received, so they may differ or both be absent, and code that uses them has to choose.
    std::optional<bool> is_online;
    std::optional<bool> online;
    std::optional<std::int32_t> online_players;
    std::optional<std::int32_t> max_players;
    std::optional<std::int32_t> mods_count;
    bool operator==(const CatalogServerItem&) const = default;
};

struct CatalogModItem {
    std::int64_t id = 0;
    std::string slug;
    std::string name;
    std::string summary;
    std::optional<std::string> description;
    std::optional<std::string> icon_url;
    std::optional<std::string> minecraft_version;
    std::optional<std::string> loader;
    std::optional<std::int64_t> parent_mod_id;
    // The reader passes its own defaults for these six flags, equal to the ones here; a changed
    // default has to be changed in both places.
    bool addon = false;
    bool custom = false;
    bool active = false;
    bool optional = false;
    bool required = true;
    bool default_enabled = true;

    bool operator==(const CatalogModItem&) const = default;
};

// Repeats the row's members under the same names, because one template in the reader fills both
// types. The online state and player counts are only in the row.
struct CatalogServerDetail {
    std::int64_t id = 0;
    std::string slug;
    std::string name;
    std::optional<std::string> eyebrow;
    std::string summary;
    std::optional<std::string> description;
    std::optional<std::string> hero_image_url;
    std::string minecraft_version;
    std::string status;
    std::string server_mode;
    std::string difficulty;
    std::optional<std::string> last_wipe_date;
    std::optional<std::int32_t> map_size_blocks;
    std::optional<std::int32_t> additional_worlds_size_blocks;
    std::optional<std::int32_t> minimum_ram_gb;
    std::optional<std::int32_t> recommended_ram_gb;
    std::optional<std::string> accent_color;
    // Empty both when the answer has no "mods" and when its list is empty.
    std::vector<CatalogModItem> mods;

    bool operator==(const CatalogServerDetail&) const = default;
};

}  // namespace qm::api
