// The last four servers the player started, most recent first, kept in "recent_servers.json" of the legacy data
// folder for the home page. Written through a temporary file and a rename, so that the file always holds one
// whole list, even when two saves overlap.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/result.hpp"
#include "main/config_io.hpp"
#include "main/data_dir.hpp"
#include "platform/durable_file.hpp"

namespace qm::recent_servers {

using config::IoError;

inline constexpr std::size_t kMaxRecent = 4;

// The kinds of a file whose content does not read as the list.
enum class ContentError { InvalidData = 1, UnexpectedEof = 2 };
const std::error_category& content_error_category();
std::error_code make_error_code(ContentError e);

}  // namespace qm::recent_servers

template <>
struct std::is_error_code_enum<qm::recent_servers::ContentError> : std::true_type {};

namespace qm::recent_servers {

inline constexpr std::string_view kNoProjectDirs = "Не удалось определить каталог QuillMarsh";
inline constexpr std::string_view kNoParentDir = "У файла истории нет родительского каталога";

struct RecentServers {
    // At most four, most recent first, none empty, none twice (compared byte for byte).
    std::vector<std::string> slugs;

    // From "recent_servers.json" of the legacy data folder of `folders` (kNoProjectDirs without one).
    static Result<RecentServers, IoError> load(const config::DataFolders& folders);
    // A missing file is the empty list; the list read is cleaned (empty and repeated slugs dropped, first four kept).
    static Result<RecentServers, IoError> load_from(const std::filesystem::path& path);

    // Puts the slug first, removing it further down and keeping four; an empty slug changes nothing.
    void record(std::string slug);

    // Writes the list through a uniquely named temporary file beside the target, renamed over it.
    Result<Unit, IoError> save_to(const std::filesystem::path& path) const;

    // Resolves the path as `load` does and writes the list there; the error as text. Blocks on the disk:
    // the application runs it on the pool for blocking work.
    static Result<Unit, std::string> save(RecentServers list, const config::DataFolders& folders);

    // For each remembered slug in order, the position of the first catalogue row with that slug; slugs that
    // the catalogue lacks are left out. Every position is below the catalogue's length.
    std::vector<std::size_t> catalog_indices(const std::vector<std::string_view>& catalog) const;
    template <class Range>
    std::vector<std::size_t> catalog_indices(const Range& catalog) const {
        std::vector<std::string_view> slugs;
        for (const auto& s : catalog) slugs.emplace_back(s);
        return catalog_indices(slugs);
    }

    bool operator==(const RecentServers&) const = default;
};

// The file's text as written: pretty JSON with the member "slugs".
std::string encode(const RecentServers& list);

namespace detail {
// `save_to` with the rename replaced, so that a failing rename can be tried (empty: the plain rename).
using RenameFn = platform::RenameStep;
Result<Unit, IoError> save_to(const RecentServers& list, const std::filesystem::path& path, const RenameFn& rename);
}  // namespace detail

}  // namespace qm::recent_servers
