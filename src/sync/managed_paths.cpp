/*
 * Decides which files of a build folder are subject to the clean-up and deletes those the server
 * did not list. Paths and patterns are first brought to one lower-case form with "/" separators
 * and then compared as plain strings. The clean-up has two stages: find_clean_up_candidates walks
 * the folder and sorts its files by the pattern lists, and remove_unexpected_files checks them
 * against the expected set and deletes. Only the candidate lists pass from one stage to the other,
 * so the folders on the way to a file are tested for links again before its deletion.
 */
#include "sync/managed_paths.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <system_error>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"

namespace qm::sync {
namespace fs = std::filesystem;
namespace {

const log::Logger log{"quillmarsh_launcher::sync"};

// The cast to unsigned char matters where char is signed: a byte of 0x80 or more would be negative
// there and pass as ASCII.
std::string lower(std::string_view s) {
    // Nearly every path of a build is ASCII: lower-case it byte by byte and leave the Unicode route to the rest.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text::to_lower_ascii(s);
    std::string out;
    out.reserve(s.size());
    for (char32_t c : text::decode_utf8(s)) text::append_utf8(out, text::to_lower(c));
    return out;
}

// The size test comes first so that the index stays in range. The "/" test keeps siblings apart:
// "mods2/a.jar" starts with "mods", but its character 4 is "2", so it is not below it.
bool is_below(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool equal_or_below(std::string_view path, std::string_view folder) {
    return path == folder || is_below(path, folder);
}

// Unlike normalize_relative_path this also drops trailing slashes: "\Config\" becomes "config".
// Left as "config/", it would not match "config/a.toml", because is_below looks for a "/" after
// the whole pattern.
std::string normalize_pattern(std::string_view pattern) {
    std::string p = paths::forward_slashes(pattern);
    std::string_view v = p;
    while (!v.empty() && v.front() == '/') v.remove_prefix(1);
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    return lower(v);
}

std::string_view pattern_base(std::string_view q) {
    while (q.ends_with("/**")) q.remove_suffix(3);
    while (q.ends_with("/*")) q.remove_suffix(2);
    return q;
}

std::string_view file_name_of(std::string_view normalized) {
    auto slash = normalized.rfind('/');
    return slash == std::string_view::npos ? normalized : normalized.substr(slash + 1);
}

bool is_hex_lower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The relative path of a walked file as text: lossy UTF-8, "/" separators.
std::string relative_text(const fs::path& relative) {
    // In C++20 this is a string of char8_t, hence the cast below; the view points into u8, which
    // must outlive the call.
    auto u8 = relative.generic_u8string();
    return paths::forward_slashes(text::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size())));
}

// Appends to `out` the files below `folder`, each named by `relative` plus its path from there. An
// error on opening or advancing the listing ends this folder only; the callers' listings go on.
void walk_into(const fs::path& folder, const fs::path& relative, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // The entry's type comes from the folder listing itself where the file system gives it, so a walk of
        // a build costs no metadata read per file.
        std::error_code sec;
        bool link = entry.is_symlink(sec);
        if (sec) continue;
        fs::path child = relative / entry.path().filename();
        if (link) {
            // A link to a file is listed (deleting it removes only the link); a link to a folder is not followed.
            auto target = entry.status(sec);
            if (!sec && fs::is_regular_file(target)) out.push_back(std::move(child));
            continue;
        }
        if (entry.is_directory(sec)) {
            walk_into(entry.path(), child, out);
        } else if (!sec && entry.is_regular_file(sec)) {
            out.push_back(std::move(child));
        }
    }
}

// A pattern already in normalised form.
bool matches_normalized(std::string_view normalized, std::string_view q, bool file_name_rule) {
    if (q.empty()) return false;
    if (normalized == q) return true;
    // A pattern without a folder reaches any depth this way: "options.txt" matches
    // "config/x/options.txt". The name is compared with the whole pattern, not with its base.
    if (file_name_rule && file_name_of(normalized) == q) return true;
    if (is_below(normalized, q)) return true;
    auto base = pattern_base(q);
    return !base.empty() && equal_or_below(normalized, base);
}

bool matches_any_normalized(std::string_view normalized, const std::vector<std::string>& patterns,
                            bool file_name_rule) {
    for (const auto& q : patterns)
        if (matches_normalized(normalized, q, file_name_rule)) return true;
    return false;
}

// Done once per clean-up, because path_matches_any would normalise each pattern again for every
// file walked.
std::vector<std::string> normalize_patterns(const std::vector<std::string>& patterns) {
    std::vector<std::string> out;
    out.reserve(patterns.size());
    for (const auto& p : patterns) out.push_back(normalize_pattern(p));
    return out;
}

// True only when something was really deleted: fs::remove gives false without an error for a file
// already gone. The empty test must stay in front, as reached_without_links needs at least one
// component.
bool remove_file(const fs::path& root, const fs::path& relative) {
    if (relative.empty() || !reached_without_links(root, relative)) return false;
    std::error_code ec;
    return fs::remove(root / relative, ec) && !ec;
}

}  // namespace

// Precondition: `relative` is not empty, since std::prev steps back from its end. For
// "mods/sub/a.jar" it tests "mods" and "mods/sub", but neither the root nor the file itself;
// "options.txt" has no folder between and gives true.
bool reached_without_links(const fs::path& root, const fs::path& relative) {
    fs::path current = root;
    auto last = std::prev(relative.end());
    for (auto it = relative.begin(); it != last; ++it) {
        current /= *it;
        std::error_code ec;
        // symlink_status describes the link itself; fs::status would follow it and report a linked
        // folder as a real one.
        auto st = fs::symlink_status(current, ec);
        if (ec || fs::is_symlink(st) || !fs::is_directory(st)) return false;
    }
    return true;
}

std::string normalize_relative_path(std::string_view relative) {
    std::string p = paths::forward_slashes(relative);
    std::string_view v = p;
    while (!v.empty() && v.front() == '/') v.remove_prefix(1);
    return lower(v);
}

bool is_in_fixed_folder(std::string_view normalized) {
    static constexpr std::array<std::string_view, 4> fixed{"natives", "mods", "coremods", "libraries"};
    for (auto folder : fixed)
        if (equal_or_below(normalized, folder)) return true;
    return false;
}

// Only the pattern is normalised here; the path must already have been through
// normalize_relative_path, or "Config/a" would miss "config".
bool path_matches_pattern(std::string_view normalized, std::string_view pattern, bool file_name_rule) {
    return matches_normalized(normalized, normalize_pattern(pattern), file_name_rule);
}

bool path_matches_any(std::string_view normalized, const std::vector<std::string>& patterns, bool file_name_rule) {
    for (const auto& p : patterns)
        if (path_matches_pattern(normalized, p, file_name_rule)) return true;
    return false;
}

bool is_path_no_overwrite(std::string_view relative, const std::vector<std::string>& patterns) {
    auto p = normalize_relative_path(relative);
    // The fixed folders win over the list: with the pattern "options.txt", "config/options.txt" is
    // kept but "mods/options.txt" may be replaced.
    if (is_in_fixed_folder(p)) return false;
    return path_matches_any(p, patterns, true);
}

bool is_download_leftover(std::string_view file_name) {
    constexpr std::string_view suffix = ".part";
    constexpr std::size_t hex = 32;
    if (!file_name.ends_with(suffix)) return false;
    auto rest = file_name.substr(0, file_name.size() - suffix.size());
    // The shortest name accepted has 39 characters: 1 of stem, the dot, 32 digits and the 5 of
    // ".part". This bound also keeps the index in the last line from going below zero.
    if (rest.size() < hex + 2) return false;  // at least one character of stem, the dot and the digits
    auto digits = rest.substr(rest.size() - hex);
    for (char c : digits)
        if (!is_hex_lower(c)) return false;
    return rest[rest.size() - hex - 1] == '.';
}

std::vector<fs::path> walk_dir_recursive(const fs::path& root, const fs::path& folder) {
    std::vector<fs::path> out;
    fs::path start = folder.lexically_normal().lexically_relative(root.lexically_normal());
    // For the root itself the relative path is "."; kept, it would give "./mods/a.jar", which
    // is_in_fixed_folder does not recognise.
    if (start == ".") start.clear();
    walk_into(folder, start, out);
    return out;
}

std::vector<fs::path> collect_local_files(const fs::path& folder) {
    std::error_code ec;
    // is_directory follows links, so a build folder that is itself a link is walked. An error
    // counts as "not a folder" and gives an empty list.
    if (!fs::is_directory(folder, ec)) return {};
    return walk_dir_recursive(folder, folder);
}

CleanUpCandidates find_clean_up_candidates(const fs::path& build_dir, const std::vector<std::string>& protected_paths,
                                           const std::vector<std::string>& ignored_paths,
                                           const std::vector<std::string>& no_overwrite_paths) {
    const auto protected_patterns = normalize_patterns(protected_paths);
    const auto ignored_patterns = normalize_patterns(ignored_paths);
    const auto no_overwrite_patterns = normalize_patterns(no_overwrite_paths);
    CleanUpCandidates c;
    for (auto& relative : collect_local_files(build_dir)) {
        std::string r = relative_text(relative);
        // Tested before the pattern lists, so a leftover in an ignored folder is a candidate too.
        // It takes the name in its real case: lower-casing first would let upper-case hex digits
        // pass.
        if (is_download_leftover(file_name_of(r))) {
            c.leftovers.push_back(std::move(relative));
            continue;
        }
        std::string p = normalize_relative_path(r);
        // A file in a fixed folder skips both exemption lists, so "mods/options.txt" is managed
        // even when "options.txt" is ignored.
        bool fixed = is_in_fixed_folder(p);
        if (!fixed && matches_any_normalized(p, ignored_patterns, true)) continue;
        if (!fixed && matches_any_normalized(p, no_overwrite_patterns, true)) continue;
        // No file name rule here: the protected pattern "config" must not claim a file called
        // "config" in some other folder.
        if (fixed || matches_any_normalized(p, protected_patterns, false))
            c.managed.emplace_back(std::move(relative), std::move(r));
    }
    return c;
}

std::size_t remove_unexpected_files(const fs::path& build_dir, const CleanUpCandidates& candidates,
                                    const std::unordered_set<std::string>& expected) {
    // Leftovers go without a look at `expected`, and the result is dropped because they are not
    // part of the count.
    for (const auto& relative : candidates.leftovers) remove_file(build_dir, relative);
    std::size_t deleted = 0;
    for (const auto& [relative, r] : candidates.managed) {
        // Compares the text in its original case, not the lower-cased form used for the patterns:
        // with "mods/A.jar" expected, a file listed as "mods/a.jar" is unexpected.
        if (expected.contains(r)) continue;
        if (remove_file(build_dir, relative)) {
            log.warn(fmt::format("Anti-tamper: удалён несанкционированный файл: {}", r));
            ++deleted;
        }
    }
    return deleted;
}

std::size_t clean_unauthorized_files(const fs::path& build_dir, const std::unordered_set<std::string>& expected,
                                     const std::vector<std::string>& protected_paths,
                                     const std::vector<std::string>& ignored_paths,
                                     const std::vector<std::string>& no_overwrite_paths) {
    return remove_unexpected_files(
        build_dir, find_clean_up_candidates(build_dir, protected_paths, ignored_paths, no_overwrite_paths), expected);
}

}  // namespace qm::sync
