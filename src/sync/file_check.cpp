#include "sync/file_check.hpp"

#include <fmt/format.h>

#include <system_error>

#include "common/etag.hpp"
#include "common/log.hpp"
#include "common/md5.hpp"
#include "common/text.hpp"
#include "sync/managed_paths.hpp"

namespace qm::sync {
namespace fs = std::filesystem;
namespace {

const log::Logger log{"quillmarsh_launcher::sync"};

}  // namespace

bool check_file_needs_download(const fs::path& target, std::uint64_t expected_size, std::string_view etag,
                               std::string_view relative, const std::vector<std::string>& no_overwrite,
                               bool honour_no_overwrite) {
    // One metadata read answers both "does it exist" and "what size is it" (this runs for every file of a
    // build on every launch).
    std::error_code ec;
    auto size = fs::file_size(target, ec);
    const bool protected_path = honour_no_overwrite && is_path_no_overwrite(relative, no_overwrite);
    if (ec) return !(protected_path && fs::exists(target, ec));  // something that is not a file is left alone too
    if (protected_path) return false;
    if (expected_size != 0 && expected_size != size) return true;

    // A listing's tag is clean already; only a manifest's may need it.
    std::string cleaned;
    std::string_view tag = etag;
    if (!is_clean_s3_etag(etag)) tag = cleaned = clean_s3_etag(etag);
    if (tag.empty() || tag.find('-') != std::string_view::npos) return false;

    auto md5 = calculate_file_md5(target);
    if (!md5) return true;
    if (text::iequals_ascii(*md5, tag)) return false;

    log.info(fmt::format("Файл '{}' изменился на сервере (md5: {} != {}), будет обновлен", relative, *md5, tag));
    return true;
}

}  // namespace qm::sync
