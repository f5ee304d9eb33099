/*
 * Reads, updates and writes a short list of server slugs as JSON. Loaded text goes through the
 * Decode specialisation and then clean, so a file edited by hand still yields a list within the
 * limits; record keeps the same limits in memory. Failures travel as IoError, with unreadable
 * content in an error category of its own, until save turns them into text. No lock is taken: when
 * two saves overlap, the last rename decides which whole list stays.
 */
#include "main/recent_servers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "common/json.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"
#include "main/data_dir.hpp"
#include "platform/durable_file.hpp"
#include "platform/private_file.hpp"

namespace qm::json {

template <>
struct Decode<recent_servers::RecentServers> {
    static Result<recent_servers::RecentServers, Error> read(const Value& v) {
        Record r(v, "recent_servers.json");
        recent_servers::RecentServers list;
        // An object without "slugs" reads as the empty list. Limits are not applied here;
        // load_from does that through clean.
        list.slugs = r.with_default<std::vector<std::string>>("slugs", {});
        return r.finish(std::move(list));
    }
};

}  // namespace qm::json

namespace qm::recent_servers {

namespace fs = std::filesystem;

namespace {

class ContentErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "recent_servers content"; }
    std::string message(int v) const override {
        return v == static_cast<int>(ContentError::UnexpectedEof) ? "unexpected end of file" : "invalid data";
    }
};

Result<fs::path, IoError> file_path(const config::DataFolders& folders) {
    if (!folders.legacy) return err(IoError::general(std::string(kNoProjectDirs)));
    return folders.legacy->data_dir / "recent_servers.json";
}

// Keeps the order; drops empty slugs and every repeat after the first occurrence; keeps the first four.
void clean(std::vector<std::string>& slugs) {
    // For example a, "", b, a, c, d, e becomes a, b, c, d: the empty slug and the second a are
    // skipped, and the loop stops at e. Repeats are looked up in the output, since the strings
    // already taken from the input have been moved out.
    std::vector<std::string> out;
    for (auto& s : slugs) {
        if (out.size() == kMaxRecent) break;
        if (s.empty() || std::find(out.begin(), out.end(), s) != out.end()) continue;
        out.push_back(std::move(s));
    }
    slugs = std::move(out);
}

// Whether the reader's error says that the document stopped early (a write cut short): it names the end of
// the input, or a syntax error at the last byte or past it ("invalid JSON at byte N: ...").
bool ends_early(const std::string& error, std::size_t length) {
    if (error.find("end of input") != std::string::npos) return true;
    constexpr std::string_view kAt = "invalid JSON at byte ";
    if (error.rfind(kAt, 0) != 0) return false;
    std::size_t pos = 0;
    auto digits = error.c_str() + kAt.size();
    auto [end, ec] = std::from_chars(digits, error.c_str() + error.size(), pos);
    // For a text of 20 bytes, "invalid JSON at byte 20: ..." counts as cut short and byte 19 does
    // not. Parsing stops at the colon; a missing or overflowing number gives false, so the error
    // stays InvalidData.
    return ec == std::errc() && end != digits && pos >= length;
}


}  // namespace

const std::error_category& content_error_category() {
    // An error_code keeps a pointer to its category and compares categories by address, so there
    // must be one instance that outlives the codes made from it.
    static const ContentErrorCategory category;
    return category;
}

std::error_code make_error_code(ContentError e) { return {static_cast<int>(e), content_error_category()}; }

Result<RecentServers, IoError> RecentServers::load(const config::DataFolders& folders) {
    auto path = file_path(folders);
    if (!path) return err(std::move(path).error());
    return load_from(*path);
}

Result<RecentServers, IoError> RecentServers::load_from(const fs::path& path) {
    auto content = config::read_text_file(path);
    if (!content) {
        // A reference into the error held by content, so it may be used only before that error is
        // moved out below.
        const auto& code = content.error().code;
        if (code == std::errc::no_such_file_or_directory) return RecentServers{};
        if (code == std::errc::illegal_byte_sequence)  // bytes that are not UTF-8 are content that does not read
            return err(IoError{make_error_code(ContentError::InvalidData), content.error().text()});
        return err(std::move(content).error());
    }
    auto list = json::read<RecentServers>(*content);
    if (!list) {
        std::string text = list.error().text();
        // Braced initialisers run from left to right, so ends_early reads the text before it is
        // moved into the error. Changing the order of the members would break this.
        return err(IoError{make_error_code(ends_early(text, content->size()) ? ContentError::UnexpectedEof
                                                                               : ContentError::InvalidData),
                           std::move(text)});
    }
    clean(list->slugs);
    return std::move(*list);
}

void RecentServers::record(std::string slug) {
    if (slug.empty()) return;
    // The slug is the function's own copy, so erasing cannot invalidate it even if the caller
    // passed an element of this list. From a, b, c, d, recording c gives c, a, b, d, and recording
    // e gives e, a, b, c.
    std::erase(slugs, slug);
    slugs.insert(slugs.begin(), std::move(slug));
    if (slugs.size() > kMaxRecent) slugs.resize(kMaxRecent);
}

std::string encode(const RecentServers& list) {
    json::Ordered o = json::Ordered::object();
    // Made an array before the loop, so that an empty list is still written as an array.
    o["slugs"] = json::Ordered::array();
    for (const auto& s : list.slugs) o["slugs"].push_back(s);
    return json::pretty(o);
}

Result<Unit, IoError> detail::save_to(const RecentServers& list, const fs::path& path, const RenameFn& rename) {
    fs::path parent = path.parent_path();
    // A bare file name such as "recent_servers.json" has no parent part and is refused before
    // anything is created.
    if (parent.empty()) return err(IoError::general(std::string(kNoParentDir)));
    if (auto failed = platform::create_private_folders(parent)) return err(IoError::from(failed));

    // In the target's own folder, because a rename replaces a file in one step only within one
    // file system. The random part keeps overlapping saves from writing to the same temporary
    // file.
    fs::path temp = parent / fmt::format(".recent_servers-{}.tmp", random_uuid_v4().hyphenated());
    if (auto failed = platform::replace_file_synced(path, temp, encode(list), rename, platform::Readers::OwnerOnly))
        return err(IoError::from(failed));
    return ok();
}

Result<Unit, IoError> RecentServers::save_to(const fs::path& path) const { return detail::save_to(*this, path, {}); }

Result<Unit, std::string> RecentServers::save(RecentServers list, const config::DataFolders& folders) {
    try {
        auto path = file_path(folders);
        if (!path) return err(path.error().text());
        auto r = list.save_to(*path);
        if (!r) return err(r.error().text());
        return ok();
    } catch (const std::exception& e) {
        // A failure of the work itself (out of memory) arrives as a general I/O error's text.
        return err(IoError::general(e.what()).text());
    }
}

std::vector<std::size_t> RecentServers::catalog_indices(const std::vector<std::string_view>& catalog) const {
    std::vector<std::size_t> out;
    for (const auto& slug : slugs) {
        if (out.size() == kMaxRecent) break;
        // The result follows the order of the slugs, not of the catalogue: slugs b, x, a against
        // the catalogue a, b, c give 1, 0.
        auto it = std::find(catalog.begin(), catalog.end(), std::string_view(slug));
        if (it != catalog.end()) out.push_back(static_cast<std::size_t>(it - catalog.begin()));
    }
    return out;
}

}  // namespace qm::recent_servers
