#include "main/migration.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/plain_files.hpp"
#include "platform/private_file.hpp"

namespace qm::migration {

namespace fs = std::filesystem;

namespace {

using Sender = Channel<MigrationEvent>::Sender;

// The components that decide where a path leads (as paths::same_path reads them).
std::vector<fs::path> components(const fs::path& p) {
    std::vector<fs::path> out;
    for (const auto& part : p)
        if (!part.empty() && part != ".") out.push_back(part);
    return out;
}

// True when `inner` lies inside `outer` or is it: its leading components are those of `outer`.
bool lies_within(const fs::path& inner, const fs::path& outer) {
    auto in = components(inner), out = components(outer);
    return in.size() >= out.size() && std::equal(out.begin(), out.end(), in.begin());
}

fs::path absolute_lexical(const fs::path& p) {
    std::error_code ec;
    auto abs = fs::absolute(p, ec);
    return (ec ? p : abs).lexically_normal();
}

// The path with every link that exists resolved, so that a folder reached through a link is compared as itself.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    auto r = fs::weakly_canonical(absolute_lexical(p), ec);
    return ec ? absolute_lexical(p) : r;
}

std::string as_text(const fs::path& p) { return text::sanitize_utf8(paths::to_utf8(p)); }

bool is_link(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

// Copies one item over whatever file or link is at the destination. A link is recreated as a link, and a link
// already at the destination is replaced rather than written through, so nothing outside the target is touched.
std::error_code copy_item(const FileItem& item, const fs::path& dest) {
    std::error_code ec;
    auto dest_status = fs::symlink_status(dest, ec);
    ec.clear();
    bool source_is_link = is_link(item.source_path);
    if (fs::is_symlink(dest_status) || (source_is_link && fs::exists(dest_status) && !fs::is_directory(dest_status))) {
        fs::remove(dest, ec);
        if (ec) return ec;
    }
    if (source_is_link)
        fs::copy_symlink(item.source_path, dest, ec);
    else
        ec = platform::copy_file_over(item.source_path, dest);
    return ec;
}

bool is_kept_data_file(const fs::path& relative) { return relative == "config.toml" || relative == "session.json"; }

void run(Sender tx, const fs::path& old_dir, const fs::path& target, const fs::path& data_dir) {
    auto finish = [&](Result<fs::path, std::string> outcome) { tx.send(Finished{std::move(outcome)}); };
    auto failure = [](std::string text) { return Result<fs::path, std::string>(err(std::move(text))); };

    const fs::path old_lexical = absolute_lexical(old_dir), target_lexical = absolute_lexical(target);
    const fs::path old_real = resolved(old_dir), target_real = resolved(target);
    if (paths::same_path(old_lexical, target_lexical) || paths::same_path(old_real, target_real))
        return finish(target);
    if (lies_within(target_lexical, old_lexical) || lies_within(target_real, old_real))
        return finish(failure(std::string(kTargetInsideOld)));
    // Moving a folder into one of its parents would copy files over sources not yet copied.
    if (lies_within(old_lexical, target_lexical) || lies_within(old_real, target_real))
        return finish(failure(std::string(kTargetHoldsOld)));

    std::error_code ec;
    (void)fs::status(old_dir, ec);
    if (ec) {
        ec.clear();
        ec = platform::create_private_folders(target);
        if (ec) return finish(failure(fmt::format("Не удалось создать папку: {}", ec.message())));
        return finish(target);
    }

    std::vector<FileItem> files;
    (void)collect_files(old_dir, old_dir, files);
    const std::uint64_t total_files = files.size();
    std::uint64_t total_bytes = 0;
    for (const auto& f : files) total_bytes += f.size;
    if (!tx.send(Started{total_files, total_bytes})) return;

    if (files.empty()) {
        ec = platform::create_private_folders(target);
        if (ec) return finish(failure(fmt::format("Не удалось создать целевую папку: {}", ec.message())));
        return finish(target);
    }

    std::vector<const FileItem*> copied;
    std::uint64_t copied_files = 0, copied_bytes = 0;
    for (const auto& item : files) {
        if (tx.closed()) return;  // the stream was dropped: stop before the next file
        fs::path dest = target / item.relative_path;
        fs::path parent = dest.parent_path();
        ec = platform::create_private_folders(parent);
        if (ec)
            return finish(failure(fmt::format("Не удалось создать подкаталог {}: {}", as_text(parent), ec.message())));
        if (auto copy_ec = copy_item(item, dest))
            return finish(
                failure(fmt::format("Ошибка копирования {}: {}", as_text(item.relative_path), copy_ec.message())));
        copied.push_back(&item);
        copied_files += 1;
        copied_bytes += item.size;
        float fraction = total_bytes > 0
                             ? std::min(1.0f, static_cast<float>(copied_bytes) / static_cast<float>(total_bytes))
                             : std::min(1.0f, static_cast<float>(copied_files) / static_cast<float>(total_files));
        if (!tx.send(Progress{as_text(item.relative_path), copied_files, total_files, copied_bytes, total_bytes,
                              fraction}))
            return;
    }

    const bool old_is_data = paths::same_path(old_lexical, absolute_lexical(data_dir));
    for (const FileItem* item : copied) {
        if (old_is_data && is_kept_data_file(item->relative_path)) continue;
        std::error_code ignored;
        fs::remove(item->source_path, ignored);  // removes a link itself, never what it points to
    }
    (void)clean_empty_dirs(old_dir);
    finish(target);
}

}  // namespace

MigrationStream::~MigrationStream() {
    events_.close();
    if (worker_.joinable()) worker_.join();
}

MigrationStream start_game_dir_migration(fs::path old_dir, fs::path target, fs::path data_dir) {
    auto [sender, receiver] = Channel<MigrationEvent>::make(kEventCapacity);
    Sender tx = std::move(sender);
    std::thread worker;
    try {
        worker = std::thread([tx, old_dir = std::move(old_dir), target = std::move(target),
                              data_dir = std::move(data_dir)]() mutable {
            run(std::move(tx), old_dir, target, data_dir);
        });
    } catch (const std::exception& e) {
        tx.send(Finished{err(std::string(e.what()))});
    }
    return MigrationStream(std::move(receiver), std::move(worker));
}

Result<Unit, std::error_code> collect_files(const fs::path& root, const fs::path& folder, std::vector<FileItem>& files) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return err(ec);
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::path path = it->path();
        std::error_code entry_ec;
        auto st = it->symlink_status(entry_ec);
        if (entry_ec) continue;
        if (fs::is_directory(st)) {
            (void)collect_files(root, path, files);
            continue;
        }
        std::uint64_t size = 0;
        if (fs::is_regular_file(st)) {
            size = it->file_size(entry_ec);
            if (entry_ec) continue;
        } else if (!fs::is_symlink(st)) {
            continue;  // sockets, pipes, devices: not part of a game folder
        }
        fs::path relative = path.lexically_relative(root);
        if (relative.empty() || *relative.begin() == "..") continue;
        files.push_back(FileItem{path, std::move(relative), size});
    }
    return ok();
}

Result<Unit, std::error_code> clean_empty_dirs(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return err(ec);
    std::vector<fs::path> subfolders;  // gathered first: the folder is not changed while it is read
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (fs::is_directory(it->symlink_status(entry_ec)) && !entry_ec) subfolders.push_back(it->path());
    }
    for (const auto& sub : subfolders) {
        (void)clean_empty_dirs(sub);
        std::error_code ignored;
        fs::remove(sub, ignored);  // fails, harmlessly, while it still holds anything
    }
    return ok();
}

}  // namespace qm::migration
