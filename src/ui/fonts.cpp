#include "ui/fonts.hpp"

#include <QByteArray>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "common/log.hpp"
#include "ui/program.hpp"
#include "ui/types.hpp"

namespace qm::ui {

namespace {

// The symbols that font_data.cpp gives each file's bytes and their length.
#define QM_FONT(index, file, path) \
    extern "C" const std::uint8_t qm_font_##index[];      \
    extern "C" const std::uint64_t qm_font_##index##_size;
#include "font_files.inc"
#undef QM_FONT

}  // namespace

std::span<const EmbeddedFont> embedded_fonts() {
#define QM_FONT(index, file, path) EmbeddedFont{file, {qm_font_##index, static_cast<std::size_t>(qm_font_##index##_size)}},
    static const EmbeddedFont fonts[] = {
#include "font_files.inc"
    };
#undef QM_FONT
    return fonts;
}

Result<Unit, std::string> load_fonts(std::span<const EmbeddedFont> fonts) {
    static std::mutex mutex;
    static std::map<const std::uint8_t*, std::vector<std::string>> loaded;  // a font's bytes → its families
    std::lock_guard lock(mutex);

    std::string failed;
    auto fail = [&](std::string_view what) { failed += (failed.empty() ? "" : ", ") + std::string(what); };
    std::set<std::string> families;
    for (const auto& font : fonts) {
        auto it = loaded.find(font.bytes.data());
        if (it == loaded.end()) {
            // The toolkit keeps the bytes it is given for as long as the font is registered: the executable's
            // own, not a copy of them on the heap.
            const auto data = QByteArray::fromRawData(reinterpret_cast<const char*>(font.bytes.data()),
                                                      static_cast<qsizetype>(font.bytes.size()));
            const int id = font.bytes.empty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
            if (id < 0) {
                fail(font.file);
                continue;
            }
            std::vector<std::string> names;
            for (const auto& family : QFontDatabase::applicationFontFamilies(id)) names.push_back(family.toStdString());
            it = loaded.emplace(font.bytes.data(), std::move(names)).first;
        }
        families.insert(it->second.begin(), it->second.end());
    }
    for (std::string_view family : {UI_FAMILY, MONOSPACE_FAMILY, SYMBOL_FAMILY, SYMBOL_SERIF_FAMILY, EMOJI_FAMILY})
        if (!families.count(std::string(family))) fail(family);
    if (!failed.empty()) return err("fonts not loaded: " + failed);
    return ok();
}

// With the fonts, which is why it lives here: a program that runs this way draws, and links them.
int run(Application& app, const ProgramSettings& settings, Task first) {
    if (auto fonts = load_fonts(); !fonts)
        log::Logger{"quillmarsh_launcher::ui"}.warn("fonts missing", {{"error", fonts.error()}});
    Program program(app, settings);
    program.start(std::move(first));
    return program.exec();
}

}  // namespace qm::ui
