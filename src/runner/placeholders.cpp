/*
 * Fills in one launch argument by running a fixed table of placeholder and value pairs over it,
 * then completes an ignore list if the result is one.
 */
#include "runner/placeholders.hpp"

#include <utility>

#include "common/text.hpp"
#include "platform/platform.hpp"
#include "runner/libraries.hpp"

namespace qm::runner {

namespace {

// Scans on from behind each match, so inserted text is not searched again in the same pass:
// replacing "a" by "aa" in "aba" gives "aabaa" and ends. `from` must not be empty, since an empty
// match would never move `start`.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, start)) {
        out.append(s, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    if (start == 0) return;
    out.append(s, start, std::string::npos);
    s = std::move(out);
}

}  // namespace

std::string substitute_vars(std::string_view argument, const LaunchContext& context, std::string_view classpath) {
    const std::string separator(1, platform::path_list_separator());
    const std::pair<std::string_view, std::string> values[] = {
        {"${auth_player_name}", context.player_name},
        {"${auth_uuid}", context.player_uuid},
        {"${auth_access_token}", context.access_token},
        {"${user_properties}", "{}"},
        {"${user_type}", "mojang"},
        {"${version_type}", "release"},
        {"${game_directory}", path_text(context.game_dir)},
        {"${assets_root}", path_text(context.assets_dir)},
        {"${assets_index_name}", context.manifest.minecraft_version},
        {"${version_name}", context.manifest.minecraft_version},
        {"${classpath}", std::string(classpath)},
        {"${classpath_separator}", separator},
        {"${library_directory}", path_text(context.game_dir / "libraries")},
    };
    std::string out(argument);
    // Row order counts: a value that contains the placeholder of a later row is expanded by that
    // row, while one of an earlier row stays as text.
    for (const auto& [placeholder, value] : values) replace_all(out, placeholder, value);

    // Tested after the substitution, so names that came in through a placeholder count too.
    // "-DignoreList=asm" becomes "-DignoreList=asm,minecraft.jar,client.jar".
    if (text::starts_with(out, "-DignoreList=")) {
        if (out.find("minecraft.jar") == std::string::npos) out += ",minecraft.jar";
        if (out.find("client.jar") == std::string::npos) out += ",client.jar";
    }
    return out;
}

}  // namespace qm::runner
