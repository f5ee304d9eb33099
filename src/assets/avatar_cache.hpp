// The on-disk cache of the signed-in player's head picture: per player name the picture as received and a meta
// file with the address and entity tag it came with, so the avatar shows at once at the next start and the next
// download can be a conditional one. The folder is "avatars" in the per-user local data folder of the program
// (config::project_dirs()->data_dir); every operation has an overload that takes the folder, for tests.
//
// Files, for the reduced player name N (ASCII letters, digits and "_" only, case kept): "N.png" holds the bytes
// as received, "N.meta" the pretty JSON {"url": ..., "etag": ... or null}. A name that reduces to nothing has no
// entry: nothing is read or written for it. No operation reports or logs anything.
//
// The cache never offers an entity tag for bytes it does not hold: the meta file is written only after the
// picture was written whole, a picture that cannot be written takes the old meta file with it, and a meta file
// whose picture is missing or does not decode is not offered. The next check then downloads the picture
// unconditionally and fills the cache again, instead of being told "not modified" for ever.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "assets/avatar_meta.hpp"
#include "ui/handles.hpp"

namespace qm::assets {

// The player name reduced to ASCII letters, digits and "_".
std::string avatar_file_stem(std::string_view player_name);

// The picture's path: nothing when the reduced name is empty or the local data folder cannot be determined.
std::optional<std::filesystem::path> avatar_cache_path(std::string_view player_name);
std::optional<std::filesystem::path> avatar_cache_path(const std::filesystem::path& folder, std::string_view player_name);

// The cached picture, decoded: nothing when there is none or it does not decode (the screens then show the
// player's initial).
std::optional<ui::ImageHandle> load_cached_avatar(std::string_view player_name);
std::optional<ui::ImageHandle> load_cached_avatar(const std::filesystem::path& folder, std::string_view player_name);

// The cached meta record: nothing when it is missing or unreadable, or when its picture is missing or does not
// decode. Read strictly: "url" is required, "etag" a string or null (missing: absent), other keys are skipped;
// a known key given twice, a wrong type or text after the object makes it unreadable.
std::optional<AvatarMeta> get_cached_avatar_meta(std::string_view player_name);
std::optional<AvatarMeta> get_cached_avatar_meta(const std::filesystem::path& folder, std::string_view player_name);

// Creates the folder with its missing parents, writes the picture, then the meta file. A picture that cannot be
// written whole removes the meta file instead.
void save_cached_avatar(std::string_view player_name, std::string_view bytes, std::string_view url,
                        std::optional<std::string_view> etag);
void save_cached_avatar(const std::filesystem::path& folder, std::string_view player_name, std::string_view bytes,
                        std::string_view url, std::optional<std::string_view> etag);

}  // namespace qm::assets
