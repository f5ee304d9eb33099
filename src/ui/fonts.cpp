#include "ui/fonts.hpp"

#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "ui/types.hpp"

#ifndef QM_UI_FONT_DIR
#error "QM_UI_FONT_DIR is set by src/ui/CMakeLists.txt"
#endif

namespace qm::ui {

std::filesystem::path bundled_font_dir() { return QM_UI_FONT_DIR; }

Result<Unit, std::string> load_fonts(const std::filesystem::path& dir) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::vector<std::string>> loaded;  // file → its families
    std::lock_guard lock(mutex);

    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        auto ext = entry.path().extension();
        if (ext == ".otf" || ext == ".ttf") files.push_back(entry.path());
    }
    if (ec) return err("font folder not readable: " + dir.string());
    std::sort(files.begin(), files.end());

    std::string failed;
    std::set<std::string> families;
    for (const auto& path : files) {
        auto it = loaded.find(path);
        if (it == loaded.end()) {
            int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
            if (id < 0) {
                failed += (failed.empty() ? "" : ", ") + path.string();
                continue;
            }
            std::vector<std::string> names;
            for (const auto& family : QFontDatabase::applicationFontFamilies(id)) names.push_back(family.toStdString());
            it = loaded.emplace(path, std::move(names)).first;
        }
        families.insert(it->second.begin(), it->second.end());
    }
    for (std::string_view family : {UI_FAMILY, MONOSPACE_FAMILY, SYMBOL_FAMILY, SYMBOL_SERIF_FAMILY, EMOJI_FAMILY})
        if (!families.count(std::string(family))) failed += (failed.empty() ? "" : ", ") + std::string(family);
    if (!failed.empty()) return err("fonts not loaded from " + dir.string() + ": " + failed);
    return ok();
}

}  // namespace qm::ui
