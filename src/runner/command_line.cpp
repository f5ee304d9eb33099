/*
 * Builds the argument vector of one Java start, where the order of the calls is the order of the
 * arguments: JVM options, then the class path, the main class and, behind it, what the game itself
 * reads. The main class and the loader's arguments are settled first, because the class path
 * depends on whether there is a loader. An Assembly then appends to the same vector, filling in
 * placeholders argument by argument and leaving out what the chosen Java version or the loader
 * makes unfit. On the way the natives are extracted and the build folder is prepared on disk.
 */
#include "runner/command_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"
#include "runner/build_folder.hpp"
#include "runner/libraries.hpp"
#include "runner/loader_args.hpp"
#include "runner/natives.hpp"
#include "runner/placeholders.hpp"

namespace qm::runner {

namespace fs = std::filesystem;

namespace {

const log::Logger logger{"quillmarsh_launcher::runner"};

constexpr std::string_view kLaunchWrapper = "net.minecraft.launchwrapper.Launch";
// A fixed width, so the masked text does not show how long the secret was.
constexpr std::string_view kMask = "********";

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Replaces each occurrence of the secret: with the secret "abc", "token=abc" becomes
// "token=********". An empty secret returns the text as it is, since an empty search string
// matches everywhere and the loop would insert masks without end.
std::string mask(std::string_view text, std::string_view secret) {
    std::string out(text);
    if (secret.empty()) return out;
    // The search goes on behind the inserted mask, so a secret made of asterisks is not found
    // again in its own replacement.
    for (auto at = out.find(secret); at != std::string::npos; at = out.find(secret, at + kMask.size()))
        out.replace(at, secret.size(), kMask);
    return out;
}

// Loader builds keep the game, the loader itself and the module-path jars off the class path: the bootstrap
// loads them as modules.
bool kept_off_loader_classpath(const fs::path& jar, const LoaderArguments& loader) {
    auto name = text::to_lower_ascii(path_text(jar.filename()));
    // Lower case and forward slashes let one spelling of each folder below match paths of every
    // platform.
    auto path = paths::forward_slashes(text::to_lower_ascii(path_text(jar)));
    if (contains(name, "installer")) return true;
    for (std::string_view part :
         {"/net/neoforged/neoforge/", "/net/minecraftforge/forge/", "/net/minecraft/client/", "/com/mojang/minecraft/"}) {
        if (contains(path, part)) return true;
    }
    if (text::ends_with(name, ".jar")) {
        // The hyphen belongs to the prefix: "forge-1.20.1.jar" is kept off, while
        // "forgespi-7.0.jar" stays on the class path.
        for (std::string_view prefix : {"client-", "minecraft-", "neoforge-", "forge-"}) {
            if (text::starts_with(name, prefix)) return true;
        }
    }
    const auto text = path_text(jar);
    // An equal file name is enough for a match, so a copy of a module-path jar in another folder
    // is left out too.
    return std::any_of(loader.module_path.begin(), loader.module_path.end(), [&](const fs::path& entry) {
        return path_text(entry) == text || paths::same_path(entry, jar) || entry.filename() == jar.filename();
    });
}

// Library jars come first and the client jar last. A missing libraries folder just adds nothing.
// With a loader no client jar is added, and the libraries pass the filter above.
std::string choose_classpath(const LaunchContext& context, const std::optional<LoaderArguments>& loader) {
    const fs::path libraries_dir = context.game_dir / "libraries";
    std::vector<fs::path> chosen;
    if (has_metadata(libraries_dir)) {
        for (auto& jar : collect_deduplicated_libraries(libraries_dir)) {
            if (!loader || !kept_off_loader_classpath(jar, *loader)) chosen.push_back(std::move(jar));
        }
    }
    if (!loader) {
        for (std::string_view client : {"minecraft.jar", "client.jar"}) {
            if (has_metadata(context.game_dir / client)) {
                chosen.push_back(context.game_dir / client);
                // One client jar at most: when both exist, "minecraft.jar" wins.
                break;
            }
        }
    }
    return build_classpath(chosen);
}

// Splits at runs of Unicode white space.
std::vector<std::string> split_whitespace(std::string_view s) {
    std::vector<std::string> pieces;
    std::u32string current;
    // Works on code points, as white space such as U+3000 takes several bytes in UTF-8.
    for (char32_t c : text::decode_utf8(s)) {
        if (text::is_unicode_space(c)) {
            // Empty pieces are dropped, so doubled or leading blanks never turn into empty
            // arguments.
            if (!current.empty()) pieces.push_back(text::encode_utf8(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) pieces.push_back(text::encode_utf8(current));
    return pieces;
}

// The long flags match as prefixes, which covers both "--add-opens=x" and "--add-opens x". "-p"
// counts only alone or before a blank, so that other options beginning with these two characters
// pass.
bool is_module_flag(std::string_view arg) {
    for (std::string_view flag : {"--add-modules", "--add-opens", "--add-exports", "--module-path"}) {
        if (text::starts_with(arg, flag)) return true;
    }
    return arg == "-p" || text::starts_with(arg, "-p ");
}

// "-Dname=1" gives "-Dname". Without an equals sign find returns npos and the whole argument is
// the key.
std::string_view property_key(std::string_view arg) { return arg.substr(0, arg.find('=')); }

// A -D property is a duplicate whatever its value: when the loader sets "-Dname=2", the manifest's
// "-Dname=1" is dropped. Otherwise the manifest's value, which comes later on the command line,
// would override the loader's.
bool duplicates_loader_jvm_arg(std::string_view arg, const LoaderArguments& loader) {
    return std::any_of(loader.jvm_args.begin(), loader.jvm_args.end(), [&](const std::string& own) {
        return arg == own || (text::starts_with(own, "-D") && property_key(arg) == property_key(own));
    });
}

// Borrows everything from build_command_line and must not outlive that call. The const methods
// still append, because `out` refers to the command line's own vector.
struct Assembly {
    const LaunchContext& context;
    const std::string& classpath;
    bool legacy;
    std::vector<std::string>& out;

    std::string substitute(std::string_view arg) const { return substitute_vars(arg, context, classpath); }

    void manifest_jvm_args(const std::optional<LoaderArguments>& loader) const {
        const auto& version = context.manifest.minecraft_version;
        for (const auto& raw : context.manifest.jvm_args) {
            auto substituted = substitute(raw);
            // Trimmed after the substitution, so an argument that fills in to nothing but blanks
            // is dropped too.
            std::string arg(text::trim(substituted));
            if (arg.empty()) continue;
            // Java takes the first argument that is not an option as the main class, so a stray
            // word here would displace the real one.
            if (!text::starts_with(arg, "-")) {
                // The placeholders are already filled in at this point, so the token has to be
                // masked before logging.
                logger.warn(fmt::format("Пропуск некорректного аргумента JVM (не начинается с '-'): {}",
                                        mask(arg, context.access_token)));
                continue;
            }
            // Java 8 does not know the module flags and refuses to start on an unrecognized
            // option.
            if (legacy && is_module_flag(arg)) {
                logger.warn(fmt::format("Пропуск модульного флага JVM для устаревшей версии Java 8 ({}): {}", version,
                                        mask(arg, context.access_token)));
                continue;
            }
            if (loader && duplicates_loader_jvm_arg(arg, *loader)) continue;
            // A manifest entry such as "--add-opens java.base/java.lang=ALL-UNNAMED" must reach
            // Java as two arguments. Other options keep their blanks, so a value like "-Dname=two
            // words" stays whole.
            if (contains(arg, " ") && (text::starts_with(arg, "--") || text::starts_with(arg, "-p "))) {
                for (auto& piece : split_whitespace(arg)) out.push_back(std::move(piece));
            } else {
                out.push_back(std::move(arg));
            }
        }
    }

    void game_args(const std::string& main_class) const {
        const auto& client_args = context.manifest.client_args;
        const auto& version = context.manifest.minecraft_version;
        // Accepts the flag alone, as "--width=800" and as "--width 800". The character after the
        // name is checked, so a longer flag with the same beginning does not count.
        auto present = [&](std::string_view flag) {
            return std::any_of(client_args.begin(), client_args.end(), [&](const std::string& e) {
                return e == flag || text::starts_with(e, fmt::format("{}=", flag)) ||
                       text::starts_with(e, fmt::format("{} ", flag));
            });
        };
        bool width = present("--width"), height = present("--height");
        bool tweaker = present("--tweakClass"), user_properties = present("--userProperties");

        for (const auto& raw : client_args) {
            auto substituted = substitute(raw);
            std::string arg(text::trim(substituted));
            if (arg.empty()) continue;
            bool split = false;
            // Only these four flags are split when they share a string with their value: in
            // "--width 800" the blank is at index 7, giving "--width" and "800". Marking the flag
            // as seen matters for an entry with blanks in front, which the check on the raw text
            // missed and which would otherwise get a second, automatic value.
            for (auto [flag, seen] : {std::pair{"--tweakClass", &tweaker}, std::pair{"--userProperties", &user_properties},
                                      std::pair{"--width", &width}, std::pair{"--height", &height}}) {
                std::string_view f = flag;
                if (text::starts_with(arg, f) && arg.size() > f.size() && arg[f.size()] == ' ') {
                    out.emplace_back(f);
                    out.push_back(arg.substr(f.size() + 1));
                    *seen = true;
                    split = true;
                    break;
                }
            }
            if (!split) out.push_back(std::move(arg));
        }

        // The wrapper loads the old Forge through its tweak class, whose package differs between
        // the two versions. Any other version gets none. The main class tested here is the final
        // one, so a legacy build whose ModLauncher was replaced is covered as well.
        if (!tweaker && text::ends_with(main_class, "launchwrapper.Launch")) {
            std::string_view tweak_class;
            if (version == "1.7.10") tweak_class = "cpw.mods.fml.common.launcher.FMLTweaker";
            if (version == "1.12.2") tweak_class = "net.minecraftforge.fml.common.launcher.FMLTweaker";
            if (!tweak_class.empty()) {
                logger.info(fmt::format("Автоматическое добавление --tweakClass {} для {}", tweak_class, version));
                out.emplace_back("--tweakClass");
                out.emplace_back(tweak_class);
            }
        }
        // "{}" is an empty JSON object, standing for no properties.
        if (!user_properties && (legacy || text::ends_with(main_class, "launchwrapper.Launch"))) {
            logger.info("Автоматическое добавление --userProperties {} для " + version);
            out.emplace_back("--userProperties");
            out.emplace_back("{}");
        }
        // Width and height are completed separately: a manifest with only "--width 800" gives a
        // window of 800 by 530.
        if (!width) {
            out.emplace_back("--width");
            out.emplace_back("925");
        }
        if (!height) {
            out.emplace_back("--height");
            out.emplace_back("530");
        }
    }

    // The loader's game arguments after the manifest's: a flag that the manifest gives itself is left out
    // together with its value.
    void loader_game_args(const LoaderArguments& loader) const {
        const auto& client_args = context.manifest.client_args;
        const auto& args = loader.game_args;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!text::starts_with(args[i], "--")) {
                out.push_back(substitute(args[i]));
                continue;
            }
            // A value is recognized by not starting with two dashes, so "-1" counts as one. The
            // bounds check covers a flag at the very end.
            bool has_value = i + 1 < args.size() && !text::starts_with(args[i + 1], "--");
            if (std::find(client_args.begin(), client_args.end(), args[i]) != client_args.end()) {
                // Skips the value with its flag; left behind, it would be passed on as a loose
                // argument.
                if (has_value) ++i;
                continue;
            }
            out.push_back(substitute(args[i]));
            if (has_value) out.push_back(substitute(args[++i]));
        }
    }
};

}  // namespace

// Exact comparison: "1.12" or "1.12.1" is not legacy.
bool is_legacy_version(std::string_view minecraft_version) {
    return minecraft_version == "1.7.10" || minecraft_version == "1.12.2";
}

std::vector<std::string> masked_arguments(const std::vector<std::string>& arguments, std::string_view secret) {
    std::vector<std::string> out;
    out.reserve(arguments.size());
    for (const auto& a : arguments) out.push_back(mask(a, secret));
    return out;
}

CommandLine build_command_line(const LaunchContext& context) {
    const auto& manifest = context.manifest;
    const bool legacy = is_legacy_version(manifest.minecraft_version);

    CommandLine line;
    line.java_path = context.java_path;
    line.main_class = manifest.main_class;
    // Java 8 versions start through the launch wrapper. This changes only the copy in `line`; the
    // manifest keeps its own main class.
    if (legacy && contains(line.main_class, "modlauncher")) {
        logger.warn(fmt::format("Обнаружен ModLauncher для устаревшей версии {}. Замена mainClass на {}",
                                manifest.minecraft_version, kLaunchWrapper));
        line.main_class = kLaunchWrapper;
    }
    // Stays empty for legacy versions and for other main classes, and this emptiness is what puts
    // the client jar on the class path.
    std::optional<LoaderArguments> loader;
    if (!legacy && (contains(manifest.main_class, "BootstrapLauncher") || contains(manifest.main_class, "cpw.mods.modlauncher")))
        loader = extract_loader_arguments(context);

    const fs::path libraries_dir = context.game_dir / "libraries";
    const std::string natives = path_text(context.game_dir / "natives");
    const fs::path agent_jar = libraries_dir / "authlib-injector.jar";
    const std::string classpath = choose_classpath(context, loader);
    ensure_natives_extracted(context.game_dir);

    auto& out = line.arguments;
    // Half of the maximum, but at least 1024: 4096 gives 2048, while 1536 gives 768 and is raised
    // to 1024.
    const unsigned initial_heap = std::max(1024u, static_cast<unsigned>(context.memory_mb) / 2);
    out.push_back(fmt::format("-Xms{}M", initial_heap));
    out.push_back(fmt::format("-Xmx{}M", context.memory_mb));
    out.emplace_back("-Dsun.net.client.defaultConnectTimeout=3000");
    out.emplace_back("-Dsun.net.client.defaultReadTimeout=60000");
    const fs::path java_dir = context.java_path.parent_path();
    // A bare "java" has no parent folder; the separator is then left out, as it would add an empty
    // entry to the search path.
    out.push_back(java_dir.empty() ? "-Djava.library.path=" + natives
                                   : fmt::format("-Djava.library.path={}{}{}", natives,
                                                 platform::path_list_separator(), path_text(java_dir)));
    out.push_back("-Dorg.lwjgl.librarypath=" + natives);
    out.push_back("-Dnet.java.games.input.librarypath=" + natives);

    prepare_build_folder(context.game_dir, context.assets_dir, legacy);
    if (legacy) out.emplace_back("-Dfml.noSplash=true");

    // Java does not start when the jar of a -javaagent option is missing, so the option depends on
    // the file.
    if (has_metadata(agent_jar)) {
        std::string_view base = context.api_base_url;
        while (text::ends_with(base, "/")) base.remove_suffix(1);
        out.emplace_back("-Dauthlibinjector.noLogFile");
        out.push_back(fmt::format("-javaagent:{}={}/launcher/yggdrasil", path_text(agent_jar), base));
    }

    Assembly assembly{context, classpath, legacy, out};
    if (loader) {
        // Goes in before the manifest's arguments, which are then checked against this list for
        // duplicates.
        for (const auto& arg : loader->jvm_args) {
            auto substituted = assembly.substitute(arg);
            if (!substituted.empty()) out.push_back(std::move(substituted));
        }
    }
    assembly.manifest_jvm_args(loader);
    // Comes after the manifest's arguments, so it prevails over an encoding set there: of a
    // property given twice, the last counts.
    out.emplace_back("-Dfile.encoding=UTF-8");
    out.emplace_back("-cp");
    out.push_back(classpath);
    out.push_back(line.main_class);
    assembly.game_args(line.main_class);
    if (loader) assembly.loader_game_args(*loader);
    return line;
}

}  // namespace qm::runner
