/*
 * Keeps downloaded head pictures on disk, each beside a small JSON record of its origin. Both file
 * paths derive from the reduced player name, so saving and loading meet at the same entry without
 * an index. The overloads without a folder look up the default one and forward to those that take
 * it. Failures end as an empty optional or a quiet return, so callers treat a broken entry like a
 * missing one.
 */
#include "assets/avatar_cache.hpp"

#include <QImage>
#include <QString>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/json.hpp"
#include "main/data_dir.hpp"

namespace qm::json {
template <>
struct Decode<assets::AvatarMeta> {
    static Result<assets::AvatarMeta, Error> read(const Value& v) {
        // The file is the cache's own and is written with each key once: one that repeats any key, even a key
        // skipped here, was not written whole by it, and which of two values counts would be a guess.
        if (auto key = repeated_key(v)) return err(Error{"avatar meta", *key, "duplicate key"});
        // Neither field read is checked here: the verdict on the whole record comes from finish,
        // so meta must not be used before it.
        Record r(v, "avatar meta");
        assets::AvatarMeta meta;
        meta.url = r.required<std::string>("url");
        meta.etag = r.optional<std::string>("etag");
        return r.finish(std::move(meta));
    }
};
}  // namespace qm::json

namespace qm::assets {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> default_folder() {
    auto dirs = config::project_dirs();
    if (!dirs) return std::nullopt;
    return dirs->data_dir / "avatars";
}

// Takes the path by value because replace_extension changes it in place: "Ann.png" becomes
// "Ann.meta". The stem holds no dot, so nothing but the ending is replaced.
fs::path meta_path(fs::path picture) { return picture.replace_extension("meta"); }

// An empty file gives an empty string, not nullopt. The error_code overload keeps a failed file
// query from throwing.
std::optional<std::string> read_whole(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Replaces the file with the bytes; false unless every byte reached it.
bool write_whole(const fs::path& path, std::string_view bytes) {
    // Opening with trunc discards the old content at once, so even a failed write leaves no
    // earlier picture to fall back on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so an error such as a full disk may show only now; the state
    // must be tested after it.
    out.close();
    return !out.fail();
}

bool decodes(const fs::path& picture) {
    QImage image;
    return image.load(QString::fromStdString(picture.string())) && !image.isNull();
}

}  // namespace

// "Ann-Lee 7" becomes "AnnLee7". Dots and separators drop out, so a name cannot point outside the
// folder, and so does every byte of a non-ASCII UTF-8 letter.
std::string avatar_file_stem(std::string_view player_name) {
    std::string stem;
    for (char c : player_name)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') stem += c;
    return stem;
}

std::optional<fs::path> avatar_cache_path(const fs::path& folder, std::string_view player_name) {
    std::string stem = avatar_file_stem(player_name);
    if (stem.empty()) return std::nullopt;
    return folder / (stem + ".png");
}

std::optional<fs::path> avatar_cache_path(std::string_view player_name) {
    // Tested first so that a name without an entry never needs the folder lookup.
    if (avatar_file_stem(player_name).empty()) return std::nullopt;
    auto folder = default_folder();
    if (!folder) return std::nullopt;
    return avatar_cache_path(*folder, player_name);
}

std::optional<ui::ImageHandle> load_cached_avatar(const fs::path& folder, std::string_view player_name) {
    auto path = avatar_cache_path(folder, player_name);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return std::nullopt;
    return ui::ImageHandle::from_file(*path);
}

std::optional<AvatarMeta> get_cached_avatar_meta(const fs::path& folder, std::string_view player_name) {
    auto picture = avatar_cache_path(folder, player_name);
    if (!picture) return std::nullopt;
    auto text = read_whole(meta_path(*picture));
    if (!text) return std::nullopt;
    auto meta = json::read<AvatarMeta>(std::string_view(*text));
    if (!meta) return std::nullopt;
    // A tag is worth offering only for a picture the cache still holds whole.
    std::error_code ec;
    // Comes last because decoding the whole picture is the costly check; a missing or unreadable
    // record has already returned.
    if (!fs::is_regular_file(*picture, ec) || !decodes(*picture)) return std::nullopt;
    return std::move(*meta);
}

void save_cached_avatar(const fs::path& folder, std::string_view player_name, std::string_view bytes,
                        std::string_view url, std::optional<std::string_view> etag) {
    auto picture = avatar_cache_path(folder, player_name);
    if (!picture) return;
    std::error_code ec;
    // The error is not examined: if the folder is missing, the picture write below fails and takes
    // the failure path.
    fs::create_directories(folder, ec);
    const fs::path meta = meta_path(*picture);
    if (!write_whole(*picture, bytes)) {
        fs::remove(meta, ec);
        return;
    }
    // The key order is url, then etag, and etag starts as null so that the key is present even
    // without a tag.
    json::Ordered record = {{"url", std::string(url)}, {"etag", nullptr}};
    if (etag) record["etag"] = std::string(*etag);
    write_whole(meta, json::pretty(record));
}

std::optional<ui::ImageHandle> load_cached_avatar(std::string_view player_name) {
    auto folder = default_folder();
    if (!folder) return std::nullopt;
    return load_cached_avatar(*folder, player_name);
}

std::optional<AvatarMeta> get_cached_avatar_meta(std::string_view player_name) {
    auto folder = default_folder();
    if (!folder) return std::nullopt;
    return get_cached_avatar_meta(*folder, player_name);
}

void save_cached_avatar(std::string_view player_name, std::string_view bytes, std::string_view url,
                        std::optional<std::string_view> etag) {
    auto folder = default_folder();
    if (!folder) return;
    save_cached_avatar(*folder, player_name, bytes, url, etag);
}

}  // namespace qm::assets
