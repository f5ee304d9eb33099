/*
 * Lists the jars below a folder, drops outdated library versions and joins the surviving paths
 * into a class path. One recursive walk serves both jar searches, which differ only in the file
 * test handed to it. Deduplication goes over the finished list twice, first to learn each artifact
 * folder's newest version name and then to filter, so the walk's order carries over to the result.
 * The walk takes file-system errors as error codes and skips what it cannot read instead of
 * throwing.
 */
#include "runner/libraries.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"

namespace qm::runner {

namespace fs = std::filesystem;

namespace {

const log::Logger logger{"quillmarsh_launcher::runner"};

using FileTest = std::function<bool(const fs::path&)>;

// Depth first, entries of each folder in name order. `ancestors` holds the real paths of the folders being
// walked, so that a link leading back into one of them is not entered again and the walk ends.
void walk(const fs::path& folder, const FileTest& test, std::vector<fs::path>& out, std::vector<fs::path>& ancestors) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<fs::path> entries;
    // `increment(ec)` reports a failure where `++` would throw; a listing that breaks off part way
    // keeps the entries read so far.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    for (const auto& entry : entries) {
        auto st = fs::status(entry, ec);  // follows links: a link to a folder is walked like a folder
        if (ec) continue;
        if (fs::is_directory(st)) {
            // Links must be resolved before the comparison: for a link `a/loop` pointing to `a`,
            // the real path is `a`, already in the list, so it is skipped.
            auto real = fs::canonical(entry, ec);
            if (ec || std::find(ancestors.begin(), ancestors.end(), real) != ancestors.end()) continue;
            ancestors.push_back(real);
            walk(entry, test, out, ancestors);
            // Only the current chain of folders stays listed, so two sibling links to one folder
            // are both walked and its jars appear under both paths.
            ancestors.pop_back();
        } else if (fs::is_regular_file(st) && test(entry)) {
            out.push_back(entry);
        }
    }
}

std::vector<fs::path> collect(const fs::path& folder, const FileTest& test) {
    std::vector<fs::path> out;
    std::error_code ec;
    std::vector<fs::path> ancestors;
    // The starting folder goes in first, so that a link leading back to it is caught too.
    auto root = fs::canonical(folder, ec);
    if (!ec) ancestors.push_back(root);
    walk(folder, test, out, ancestors);
    return out;
}

bool has_jar_extension(const fs::path& file) {
    const std::string name = paths::to_utf8(file.filename());
    auto dot = name.rfind('.');
    // A name whose only dot comes first, such as ".jar", counts as having no extension.
    if (dot == std::string::npos || dot == 0) return false;
    return text::iequals_ascii(std::string_view(name).substr(dot + 1), "jar");
}

// A match is only a candidate, since the marker may stand anywhere in the name;
// `find_installer_version_json` settles it by looking inside the jar.
bool is_installer_jar(const fs::path& file) {
    const std::string name = paths::to_utf8(file.filename());
    if (!text::is_valid_utf8(name)) return false;
    auto lowered = text::to_lower_ascii(name);
    if (!text::ends_with(lowered, ".jar")) return false;
    for (std::string_view marker : {"installer", "neoforge", "forge"}) {
        if (lowered.find(marker) != std::string::npos) return true;
    }
    return false;
}

// The version folder and the artifact folder of a jar that takes part in the version comparison.
struct ArtifactPlace {
    fs::path version_dir;
    fs::path artifact_dir;
};

// Expects artifact/version/file: `libraries/org/ow2/asm/asm/9.7/asm-9.7.jar` gives version folder
// `9.7` and artifact folder `asm/9.7`'s parent. Nothing comes back for jars too close to the
// libraries folder, where the parent folders would not mean that.
std::optional<ArtifactPlace> artifact_place(const fs::path& jar, const fs::path& libraries_dir) {
    if (!jar.has_parent_path()) return std::nullopt;
    fs::path version_dir = jar.parent_path();
    // The parent of a root path is the root itself, hence the second test.
    if (!version_dir.has_parent_path() || version_dir.parent_path() == version_dir) return std::nullopt;
    fs::path artifact_dir = version_dir.parent_path();
    if (paths::same_path(artifact_dir, libraries_dir) || paths::same_path(version_dir, libraries_dir))
        return std::nullopt;
    return ArtifactPlace{std::move(version_dir), std::move(artifact_dir)};
}

// Everything but digits only separates: "1.21.1-beta3" gives 1, 21, 1, 3.
std::vector<std::uint64_t> numeric_parts(std::string_view v) {
    std::vector<std::uint64_t> parts;
    std::size_t i = 0;
    while (i < v.size()) {
        if (v[i] < '0' || v[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t value = 0;
        bool fits = true;
        for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
            auto digit = static_cast<std::uint64_t>(v[i] - '0');
            // Tests before multiplying, so `value` never wraps. After an overflow the loop still
            // consumes the run's remaining digits, which would otherwise be read as a new number;
            // the whole run is then left out.
            if (value > (UINT64_MAX - digit) / 10) fits = false;
            if (fits) value = value * 10 + digit;
        }
        if (fits) parts.push_back(value);
    }
    return parts;
}

}  // namespace

std::vector<fs::path> collect_jar_files(const fs::path& folder) { return collect(folder, has_jar_extension); }

std::vector<fs::path> collect_installer_jars(const fs::path& folder) { return collect(folder, is_installer_jar); }

std::vector<fs::path> collect_deduplicated_libraries(const fs::path& libraries_dir) {
    auto jars = collect_jar_files(libraries_dir);

    std::map<fs::path, std::string> newest;  // artifact folder -> its newest version folder's name
    for (const auto& jar : jars) {
        auto place = artifact_place(jar, libraries_dir);
        if (!place) continue;
        auto version = path_text(place->version_dir.filename());
        auto [it, inserted] = newest.try_emplace(place->artifact_dir, version);
        // Jars of one version folder compare equal and change nothing. With folders 9.7 and 9.10,
        // the parts 9, 10 beat 9, 7, although plain text order would prefer 9.7.
        if (!inserted && compare_maven_versions(version, it->second) == std::strong_ordering::greater)
            it->second = std::move(version);
    }

    std::vector<fs::path> kept;
    for (auto& jar : jars) {
        auto place = artifact_place(jar, libraries_dir);
        auto it = place ? newest.find(place->artifact_dir) : newest.end();
        // A jar without a place has no map entry, so the first test also guards the use of
        // `place`. Every jar of the winning folder stays, not just one.
        if (it == newest.end() || path_text(place->version_dir.filename()) == it->second) {
            kept.push_back(std::move(jar));
            continue;
        }
        logger.warn(fmt::format("Исключение устаревшей библиотеки из classpath: {} (актуальная: {})", path_text(jar),
                                it->second));
    }
    return kept;
}

// Equal comes out only for identical texts, so the choice of the newest folder does not depend on
// the order in which folders are met.
std::strong_ordering compare_maven_versions(std::string_view a, std::string_view b) {
    auto na = numeric_parts(a);
    auto nb = numeric_parts(b);
    if (auto c = na <=> nb; c != std::strong_ordering::equal) return c;
    auto c = a.compare(b);  // byte order: char_traits<char> compares as unsigned char
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::string build_classpath(const std::vector<fs::path>& jars) {
    std::string out;
    for (std::size_t i = 0; i < jars.size(); ++i) {
        if (i > 0) out += platform::path_list_separator();
        out += path_text(jars[i]);
    }
    return out;
}

bool has_metadata(const fs::path& path) {
    std::error_code ec;
    // When the status cannot be read, for instance for lack of permission, its type is `none`,
    // which `exists` reports as false without throwing.
    return fs::exists(fs::status(path, ec));
}

std::string path_text(const fs::path& path) { return text::sanitize_utf8(paths::to_utf8(path)); }

}  // namespace qm::runner
