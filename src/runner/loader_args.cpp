/*
 * Works out the JVM arguments, game arguments and module path for the mod loader. A `version.json`
 * found inside an installer jar is the preferred source; without one, the module path is picked
 * from the jars on disk and joined by a fixed argument list. The two sources are never mixed: a
 * document that parses but lacks the argument arrays does not bring in the fallback. The library
 * directory property is checked last, over whichever arguments resulted.
 */
#include "runner/loader_args.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"
#include "runner/libraries.hpp"
#include "runner/placeholders.hpp"
#include "runner/zip_reader.hpp"

namespace qm::runner {

namespace fs = std::filesystem;

namespace {

const log::Logger logger{"quillmarsh_launcher::runner"};

// An installer's version data is a few kilobytes; anything far larger is not one.
constexpr std::uint64_t kMaxVersionJsonBytes = 16 * 1024 * 1024;

// Options and their values are separate entries, so each pair, such as "--add-modules" and
// "ALL-MODULE-PATH", must stay adjacent and in order.
constexpr std::array<std::string_view, 12> kFallbackJvmArgs = {
    "-Djava.net.preferIPv6Addresses=system",
    "-DignoreList=client-extra,minecraft.jar,client.jar,1.21.1.jar",
    "--add-modules",
    "ALL-MODULE-PATH",
    "--add-opens",
    "java.base/java.util.jar=cpw.mods.securejarhandler",
    "--add-opens",
    "java.base/java.lang.invoke=cpw.mods.securejarhandler",
    "--add-exports",
    "java.base/sun.security.util=cpw.mods.securejarhandler",
    "--add-exports",
    "jdk.naming.dns/com.sun.jndi.dns=java.naming",
};

// Matched against lowered paths with forward slashes, so a marker must be written that way. The
// enclosing slashes make it match whole folder names, not parts of a jar's name.
constexpr std::array<std::string_view, 4> kModulePathMarkers = {
    "/bootstraplauncher/", "/securejarhandler/", "/org/ow2/asm/", "/jarjarfilesystems/"};

std::string lowered_slashed(std::string_view s) {
    return paths::forward_slashes(text::to_lower_ascii(s));
}

void read_document(const json::Value& document, const LaunchContext& context, LoaderArguments& out) {
    const char separator = platform::path_list_separator();
    if (const auto* jvm = document.pointer("/arguments/jvm"); jvm && jvm->kind() == json::Kind::Array) {
        const auto& items = jvm->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Entries may also be objects, such as arguments tied to rules; only plain strings are
            // taken.
            if (items[i].kind() != json::Kind::String) continue;
            if (items[i].as_string() != "-p") {
                out.jvm_args.push_back(substitute_vars(items[i].as_string(), context, ""));
                continue;
            }
            // "-p" is passed on only together with a text value: at the end of the list it is
            // dropped, and before a non-string both entries are.
            if (i + 1 >= items.size()) break;
            const auto& next = items[++i];
            if (next.kind() != json::Kind::String) continue;
            auto value = substitute_vars(next.as_string(), context, "");
            // Split after substitution, so placeholders are already resolved in each piece. With
            // ":" as separator, "a.jar:b.jar" adds two module path entries, while the JVM still
            // gets the value as one argument.
            for (auto piece : text::split(value, separator)) {
                auto trimmed = text::trim(piece);
                if (!trimmed.empty()) out.module_path.push_back(paths::from_utf8(trimmed));
            }
            out.jvm_args.emplace_back("-p");
            out.jvm_args.push_back(std::move(value));
        }
    }
    if (const auto* game = document.pointer("/arguments/game"); game && game->kind() == json::Kind::Array) {
        for (const auto& item : game->items()) {
            if (item.kind() == json::Kind::String) out.game_args.push_back(substitute_vars(item.as_string(), context, ""));
        }
    }
}

void fall_back(const fs::path& libraries_dir, LoaderArguments& out) {
    for (auto& jar : collect_deduplicated_libraries(libraries_dir)) {
        auto lowered = lowered_slashed(path_text(jar));
        bool marked = std::any_of(kModulePathMarkers.begin(), kModulePathMarkers.end(),
                                  [&](std::string_view m) { return lowered.find(m) != std::string::npos; });
        if (marked) out.module_path.push_back(std::move(jar));
    }
    // With no marked jar "-p" is left out altogether, because it would otherwise swallow the
    // following argument as its value.
    if (!out.module_path.empty()) {
        out.jvm_args.emplace_back("-p");
        out.jvm_args.push_back(build_classpath(out.module_path));
    }
    out.jvm_args.insert(out.jvm_args.end(), kFallbackJvmArgs.begin(), kFallbackJvmArgs.end());
    if (std::find(out.game_args.begin(), out.game_args.end(), "--launchTarget") == out.game_args.end()) {
        out.game_args.emplace_back("--launchTarget");
        out.game_args.emplace_back("forgeclient");
    }
}

}  // namespace

// The first jar in walk order that yields a parsable document wins. A jar that cannot be opened,
// has no such entry, or holds invalid text or JSON just passes the search on to the next.
std::optional<json::Value> find_installer_version_json(const fs::path& libraries_dir) {
    for (const auto& jar : collect_installer_jars(libraries_dir)) {
        auto archive = ZipReader::open(jar);
        if (!archive) continue;
        auto content = archive->read("version.json", kMaxVersionJsonBytes);
        if (!content || !text::is_valid_utf8(*content)) continue;
        auto document = json::parse(*content);
        if (!document) continue;
        logger.info(fmt::format("Обнаружен version.json в установщике: {}", path_text(jar)));
        return std::move(*document);
    }
    return std::nullopt;
}

LoaderArguments extract_loader_arguments(const LaunchContext& context) {
    const fs::path libraries_dir = context.game_dir / "libraries";
    LoaderArguments out;
    if (auto document = find_installer_version_json(libraries_dir)) {
        read_document(*document, context, out);
    } else {
        fall_back(libraries_dir, out);
    }
    // Only the prefix is compared, so a directory already set by the document is kept, whatever
    // its value, and the property is not given twice.
    bool has_library_property = std::any_of(out.jvm_args.begin(), out.jvm_args.end(), [](const std::string& a) {
        return text::starts_with(a, "-DlibraryDirectory=");
    });
    if (!has_library_property) out.jvm_args.push_back("-DlibraryDirectory=" + path_text(libraries_dir));
    return out;
}

}  // namespace qm::runner
