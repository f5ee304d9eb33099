#include "main/config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "platform/known_folders.hpp"
#include "support/support.hpp"
#include "support/env_guard.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using config::ConfigError;
using config::LauncherConfig;
using ::testing::HasSubstr;

const std::string kProd(config::kProductionApiUrl);

// What an absolute path starts with: a drive on Windows, where "/srv" is relative to the current drive.
#ifdef _WIN32
const std::string kRoot = "C:";
#else
const std::string kRoot;
#endif

// A valid settings file of a user; its serialised form is the golden file user.toml.
const std::string kUser = R"(api_base_url = "https://api.quillmarsh.net/api"
game_directory = "@ROOT@/srv/games"
memory_mb = 8192
client_token = "0123456789abcdef0123456789abcdef"
debug_mode = true
last_version = "0.1.0"
)";

// A settings text with the line of one key replaced (or removed when `with` is empty).
std::string with_line(const std::string& base, std::string_view key, std::string_view with) {
    std::istringstream in(base);
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.rfind(std::string(key) + " = ", 0) != 0) out += line + "\n";
        else if (!with.empty()) out += std::string(with) + "\n";
    }
    return out;
}

std::string user_with(std::string_view key, std::string_view with) { return with_line(kUser, key, with); }

// A legacy settings file of the earlier layout, pointing at the legacy game folder (with a trailing separator).
const std::string kLegacy = R"(api_base_url = "https://old.quillmarsh.net/api"
game_directory = "@LEGACY_GAME@/"
memory_mb = 6144
client_token = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
debug_mode = true
last_version = "0.0.9"
retired_key = "gone after the import"
)";

std::string legacy_with(std::string_view key, std::string_view with) { return with_line(kLegacy, key, with); }

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// A path as a TOML basic string holds it: UTF-8, every "\" doubled (the separator of Windows paths).
std::string toml_text(const fs::path& p) {
    std::string s = paths::to_utf8(p);
    replace_all(s, "\\", "\\\\");
    return s;
}

bool is_token(const std::string& t) { return std::regex_match(t, std::regex("[0-9a-f]{32}")); }

using test::LogCapture;

// A data folder and the two legacy folders in one temporary tree, below a user folder of a Cyrillic name.
class Folders {
public:
    Folders()
        : data(tmp / paths::from_utf8("Жора") / "roaming" / ".quillmarsh"),
          legacy{tmp / "xdg-config" / "QuillMarsh" / "QuillMarsh Launcher" / "config",
                 tmp / "xdg-data" / "QuillMarsh" / "QuillMarsh Launcher" / "data"} {}

    fs::path file() const { return data / "config.toml"; }
    fs::path broken() const { return data / "config.toml.broken"; }
    fs::path legacy_game() const { return legacy.data_dir / "game"; }

    std::string expand(std::string s, const std::string& token = "") const {
        replace_all(s, "@LEGACY_GAME@", toml_text(legacy_game()));
        replace_all(s, "@DATA@", toml_text(data));
        replace_all(s, "@ROOT@", kRoot);
        if (!token.empty()) replace_all(s, "@TOKEN@", token);
        return s;
    }
    std::string golden(const std::string& name, const std::string& token = "") const {
        return expand(test::read_file(fs::path(QM_TEST_DATA) / name), token);
    }

    config::LoadContext context(bool with_legacy, std::optional<std::string> env = std::nullopt) const {
        return {data, with_legacy ? std::optional(legacy) : std::nullopt, std::move(env), paths::from_utf8(kRoot + "/home/player")};
    }

    test::TempDir tmp;
    fs::path data;
    config::ProjectDirs legacy;
};

enum class Legacy { None, FoldersOnly, File };

struct LoadCase {
    std::string name;
    std::optional<std::string> data_file;  // config.toml of the data folder before the load
    Legacy legacy = Legacy::None;
    std::string legacy_file;               // the legacy config.toml for Legacy::File
    std::optional<std::string> env;        // QUILLMARSH_API_URL
    std::string error;                     // the start of the error text; "" when the load succeeds
    std::string returned;                  // golden of the returned settings; "" not compared
    std::string written;                   // golden of config.toml afterwards; "=" unchanged, "-" absent
    std::string api;                       // the returned api_base_url; "" not compared
    std::string normalized;                // its normalized_api_url; "" not compared
    std::string log;                       // a line the load must log; "" when it logs nothing
    bool broken = false;                   // the data file is kept as config.toml.broken
    std::string game_dir;                  // the returned game folder; "" not compared
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadSettings : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSettings, GivesTheResultAndTheFile) {
    const auto& c = GetParam();
    Folders f;
    if (c.data_file) test::write_file(f.file(), f.expand(*c.data_file));
    if (c.legacy == Legacy::FoldersOnly) fs::create_directories(f.legacy.config_dir);
    if (c.legacy == Legacy::File) test::write_file(f.legacy.config_dir / "config.toml", f.expand(c.legacy_file));
    const std::string before = c.data_file ? f.expand(*c.data_file) : "";

    LogCapture logs;
    auto r = LauncherConfig::load_from(f.context(c.legacy != Legacy::None, c.env));

    std::string token;
    if (c.error.empty()) {
        ASSERT_TRUE(r.ok()) << r.error().text();
        token = r->client_token;
        if (!c.returned.empty()) {
            auto text = config::to_toml(*r);
            ASSERT_TRUE(text.ok());
            EXPECT_EQ(*text, f.golden(c.returned, token));
            if (f.golden(c.returned).find("@TOKEN@") != std::string::npos) {
                EXPECT_TRUE(is_token(token)) << token;
            }
        }
        if (!c.api.empty()) {
            EXPECT_EQ(r->api_base_url, c.api);
        }
        if (!c.normalized.empty()) {
            EXPECT_EQ(r->normalized_api_url(), c.normalized);
        }
        if (!c.game_dir.empty()) {
            EXPECT_EQ(r->game_directory, paths::from_utf8(f.expand(c.game_dir)));
        }
    } else {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text().rfind(c.error, 0), 0u) << r.error().text();
        EXPECT_EQ(r.error().kept_copy, c.broken ? std::optional(f.broken()) : std::nullopt);
    }

    if (c.written == "-") {
        EXPECT_FALSE(fs::exists(f.file()));
    } else if (c.written == "=") {
        EXPECT_EQ(test::read_file(f.file()), before);
    } else {
        EXPECT_EQ(test::read_file(f.file()), f.golden(c.written, token));
    }

    if (c.broken) {
        ASSERT_TRUE(fs::exists(f.broken()));
        EXPECT_EQ(test::read_file(f.broken()), before);
        EXPECT_THAT(logs.text(), HasSubstr("WARN Не удалось загрузить настройки: " + r.error().text()));
    } else {
        EXPECT_FALSE(fs::exists(f.broken()));
    }
    if (!c.log.empty()) {
        EXPECT_THAT(logs.text(), HasSubstr(c.log));
    } else if (!c.broken) {
        EXPECT_EQ(logs.text(), "");
    }
    // The legacy folders are only ever read.
    if (c.legacy == Legacy::File) {
        EXPECT_EQ(test::read_file(f.legacy.config_dir / "config.toml"), f.expand(c.legacy_file));
    }
}

const std::string kReset = "INFO Сброс локального URL API в релизной сборке на прод: " + kProd;
const std::string kParse = "ошибка формата настроек: ";
const std::string kInsecure = "production API должен использовать HTTPS";
const std::string kMemory = "память должна быть в диапазоне 2048–32768 МБ";
const std::string kRelative = "путь к директории игры не абсолютный: ";

INSTANTIATE_TEST_SUITE_P(
    Files, LoadSettings,
    ::testing::Values(
        // First start.
        LoadCase{.name = "missing, no legacy folders", .returned = "defaults.toml", .written = "defaults.toml",
                 .normalized = kProd},
        LoadCase{.name = "missing, legacy folders without a file", .legacy = Legacy::FoldersOnly,
                 .returned = "defaults.toml", .written = "defaults.toml"},
        LoadCase{.name = "legacy only: imported into the data folder", .legacy = Legacy::File, .legacy_file = kLegacy,
                 .returned = "imported.toml", .written = "imported.toml"},
        LoadCase{.name = "legacy file that is not TOML", .legacy = Legacy::File, .legacy_file = "memory_mb = = 1",
                 .returned = "defaults.toml", .written = "defaults.toml"},
        LoadCase{.name = "legacy file with a wrong type", .legacy = Legacy::File,
                 .legacy_file = legacy_with("debug_mode", "debug_mode = \"yes\""), .returned = "defaults.toml",
                 .written = "defaults.toml"},
        LoadCase{.name = "legacy empty client token: a new one is written", .legacy = Legacy::File,
                 .legacy_file = legacy_with("client_token", "client_token = \"\""),
                 .returned = "imported_new_token.toml", .written = "imported_new_token.toml"},
        LoadCase{.name = "legacy insecure URL: replaced by the production URL", .legacy = Legacy::File,
                 .legacy_file = legacy_with("api_base_url", "api_base_url = \"http://evil.example/api\""),
                 .returned = "imported_secured.toml", .written = "imported_secured.toml", .normalized = kProd,
                 .log = "WARN Небезопасный URL API в импортированных настройках заменён на прод: " + kProd},
        LoadCase{.name = "legacy localhost with a path is insecure too", .legacy = Legacy::File,
                 .legacy_file = legacy_with("api_base_url", "api_base_url = \"http://localhost/api\""),
                 .returned = "imported_secured.toml", .written = "imported_secured.toml",
                 .log = "WARN Небезопасный URL API в импортированных настройках заменён на прод: " + kProd},
        LoadCase{.name = "legacy loopback URL: kept until the next start", .legacy = Legacy::File,
                 .legacy_file = legacy_with("api_base_url", "api_base_url = \"http://127.0.0.1:8000/api\""),
                 .returned = "imported_loopback.toml", .written = "imported_loopback.toml", .normalized = kProd},
        LoadCase{.name = "override before the first start is ignored", .env = "https://other.example/api",
                 .returned = "defaults.toml", .written = "defaults.toml", .api = kProd},
        // The data folder has its file.
        LoadCase{.name = "both: the data folder's file wins", .data_file = kUser, .legacy = Legacy::File,
                 .legacy_file = kLegacy, .returned = "user.toml", .written = "="},
        LoadCase{.name = "extra key is read over", .data_file = kUser + "[window]\nwidth = 3\n",
                 .returned = "user.toml", .written = "="},
        LoadCase{.name = "missing client token: generated, not written",
                 .data_file = user_with("client_token", ""), .returned = "user_new_token.toml", .written = "="},
        LoadCase{.name = "empty client token: generated and written",
                 .data_file = user_with("client_token", "client_token = \"\""), .returned = "user_new_token.toml",
                 .written = "user_new_token.toml"},
        LoadCase{.name = "empty file: every default", .data_file = "", .returned = "defaults.toml", .written = "="},
        LoadCase{.name = "broken TOML", .data_file = "api_base_url = \"https://x", .error = kParse,
                 .written = "=", .broken = true},
        LoadCase{.name = "key given twice", .data_file = kUser + "memory_mb = 4096\n", .error = kParse,
                 .written = "=", .broken = true},
        LoadCase{.name = "not UTF-8", .data_file = user_with("last_version", "last_version = \"\xff\""),
                 .error = "ошибка файла настроек: file content is not valid UTF-8", .written = "=",
                 .broken = true},
        LoadCase{.name = "memory as a string", .data_file = user_with("memory_mb", "memory_mb = \"4096\""),
                 .error = kParse + "invalid type for key `memory_mb`: expected an integer, found a string",
                 .written = "=", .broken = true},
        LoadCase{.name = "memory as a float", .data_file = user_with("memory_mb", "memory_mb = 4096.0"),
                 .error = kParse + "invalid type for key `memory_mb`: expected an integer, found a float",
                 .written = "=", .broken = true},
        LoadCase{.name = "debug mode as a number", .data_file = user_with("debug_mode", "debug_mode = 1"),
                 .error = kParse + "invalid type for key `debug_mode`: expected a boolean, found an integer",
                 .written = "=", .broken = true},
        LoadCase{.name = "URL as a number", .data_file = user_with("api_base_url", "api_base_url = 5"),
                 .error = kParse + "invalid type for key `api_base_url`: expected a string, found an integer",
                 .written = "=", .broken = true},
        LoadCase{.name = "game folder as a table",
                 .data_file = user_with("game_directory", "game_directory = { path = \"/x\" }"),
                 .error = kParse + "invalid type for key `game_directory`: expected a string, found a table",
                 .written = "=", .broken = true},
        LoadCase{.name = "last version as an array", .data_file = user_with("last_version", "last_version = [1]"),
                 .error = kParse + "invalid type for key `last_version`: expected a string, found an array",
                 .written = "=", .broken = true},
        LoadCase{.name = "memory 2048 passes", .data_file = user_with("memory_mb", "memory_mb = 2048"),
                 .written = "="},
        LoadCase{.name = "memory 32768 passes", .data_file = user_with("memory_mb", "memory_mb = 32768"),
                 .written = "="},
        LoadCase{.name = "memory 2047", .data_file = user_with("memory_mb", "memory_mb = 2047"), .error = kMemory,
                 .written = "=", .broken = true},
        LoadCase{.name = "memory 32769", .data_file = user_with("memory_mb", "memory_mb = 32769"), .error = kMemory,
                 .written = "=", .broken = true},
        LoadCase{.name = "memory 70000", .data_file = user_with("memory_mb", "memory_mb = 70000"),
                 .error = kParse + "invalid value for key `memory_mb`: 70000 is outside 0 to 65535", .written = "=",
                 .broken = true},
        LoadCase{.name = "memory -1", .data_file = user_with("memory_mb", "memory_mb = -1"),
                 .error = kParse + "invalid value for key `memory_mb`: -1 is outside 0 to 65535", .written = "=",
                 .broken = true},
        LoadCase{.name = "insecure URL",
                 .data_file = user_with("api_base_url", "api_base_url = \"http://evil.example/api\""),
                 .error = kInsecure, .written = "=", .broken = true},
        LoadCase{.name = "localhost followed by a path is no loopback URL",
                 .data_file = user_with("api_base_url", "api_base_url = \"http://localhost/api\""),
                 .error = kInsecure, .written = "=", .broken = true},
        LoadCase{.name = "bad URL and bad memory: the URL is reported",
                 .data_file = "api_base_url = \"ftp://x\"\nmemory_mb = 100\n",
                 .error = kInsecure, .written = "=", .broken = true},
        LoadCase{.name = "loopback URL is reset and the file rewritten",
                 .data_file = user_with("api_base_url", "api_base_url = \"http://127.0.0.1:8000/api/\""),
                 .returned = "user.toml", .written = "user.toml", .log = kReset},
        LoadCase{.name = "URL of slashes is local and reset",
                 .data_file = user_with("api_base_url", "api_base_url = \"///\""), .returned = "user.toml",
                 .written = "user.toml", .log = kReset},
        LoadCase{.name = "https URL with blanks and two trailing slashes",
                 .data_file = user_with("api_base_url", "api_base_url = \" https://api.example.org/api// \""),
                 .written = "=", .api = " https://api.example.org/api// ", .normalized = "https://api.example.org/api"},
        LoadCase{.name = "override after the first start: for the run only", .data_file = kUser,
                 .env = "  https://staging.example.org/api/ ", .written = "=",
                 .api = "https://staging.example.org/api/", .normalized = "https://staging.example.org/api"},
        LoadCase{.name = "override to a loopback back end over HTTPS", .data_file = kUser,
                 .env = "https://127.0.0.1:18443/api", .written = "=", .api = "https://127.0.0.1:18443/api",
                 .normalized = "https://127.0.0.1:18443/api"},
        LoadCase{.name = "override of white space is ignored", .data_file = kUser, .env = " \t\u3000 ",
                 .returned = "user.toml", .written = "="},
        LoadCase{.name = "override that is not Unicode is ignored", .data_file = kUser, .env = "https://x\xff",
                 .returned = "user.toml", .written = "="},
        LoadCase{.name = "override applies after the reset of a local URL",
                 .data_file = user_with("api_base_url", "api_base_url = \"http://localhost:8000\""),
                 .env = "https://staging.example.org/api", .written = "user.toml",
                 .api = "https://staging.example.org/api", .log = kReset},
        LoadCase{.name = "insecure override fails the load", .data_file = kUser, .env = "http://evil.example/api",
                 .error = kInsecure, .written = "=", .broken = true},
        // A game folder that is not absolute is never taken against the working folder.
        LoadCase{.name = "game folder in the home folder",
                 .data_file = user_with("game_directory", "game_directory = \"~/Games\""), .written = "=",
                 .game_dir = "@ROOT@/home/player/Games"},
        LoadCase{.name = "game folder that is the home folder",
                 .data_file = user_with("game_directory", "game_directory = \"~\""), .written = "=",
                 .game_dir = "@ROOT@/home/player"},
        LoadCase{.name = "relative game folder fails the load",
                 .data_file = user_with("game_directory", "game_directory = \"Games\""),
                 .error = kRelative + "Games", .written = "=", .broken = true},
        LoadCase{.name = "game folder in another user's home fails the load",
                 .data_file = user_with("game_directory", "game_directory = \"~user/x\""),
                 .error = kRelative + "~user/x", .written = "=", .broken = true},
        LoadCase{.name = "empty game folder fails the load",
                 .data_file = user_with("game_directory", "game_directory = \"\""), .error = kRelative,
                 .written = "=", .broken = true},
        LoadCase{.name = "legacy relative game folder: the data folder", .legacy = Legacy::File,
                 .legacy_file = legacy_with("game_directory", "game_directory = \"./Games\""),
                 .returned = "imported.toml", .written = "imported.toml",
                 .log = "WARN Импортированная папка игры не является абсолютным путём (./Games), используется "}),
    [](const auto& info) {
        std::string n;
        for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// ---- the game folder a typed or stored path names ----

struct GameFolderCase {
    std::string name;
    std::string folder;
    std::optional<fs::path> home;
    std::optional<fs::path> names;  // none: refused
};
void PrintTo(const GameFolderCase& c, std::ostream* os) { *os << c.name; }

class AbsoluteGameFolder : public ::testing::TestWithParam<GameFolderCase> {};

TEST_P(AbsoluteGameFolder, TakesTildeAsTheHomeFolderAndRefusesOtherRelativePaths) {
    const auto& c = GetParam();
    EXPECT_EQ(config::absolute_game_folder(paths::from_utf8(c.folder), c.home), c.names);
}

const fs::path kHome = paths::from_utf8(kRoot + "/home/player");

INSTANTIATE_TEST_SUITE_P(
    Paths, AbsoluteGameFolder,
    ::testing::Values(GameFolderCase{"tilde", "~", kHome, kHome},
                      GameFolderCase{"tilde_separator", "~/", kHome, kHome},
                      GameFolderCase{"tilde_folder", "~/Games", kHome, kHome / "Games"},
                      GameFolderCase{"tilde_deeper_with_doubled_separators", "~//a/b/", kHome, kHome / "a" / "b"},
                      GameFolderCase{"tilde_user", "~user/x", kHome, std::nullopt},
                      GameFolderCase{"tilde_glued_to_a_name", "~Games", kHome, std::nullopt},
                      GameFolderCase{"name", "Games", kHome, std::nullopt},
                      GameFolderCase{"dot", "./x", kHome, std::nullopt},
                      GameFolderCase{"dot_dot", "../x", kHome, std::nullopt},
                      GameFolderCase{"inner_tilde", "x/~", kHome, std::nullopt},
                      GameFolderCase{"absolute", kRoot + "/abs", kHome, paths::from_utf8(kRoot + "/abs")},
                      GameFolderCase{"absolute_with_a_tilde_inside", kRoot + "/srv/~/x", kHome,
                                     paths::from_utf8(kRoot + "/srv/~/x")},
                      GameFolderCase{"absolute_without_a_home", kRoot + "/abs", std::nullopt, paths::from_utf8(kRoot + "/abs")},
                      GameFolderCase{"cyrillic", kRoot + "/Игры", kHome, paths::from_utf8(kRoot + "/Игры")},
#ifdef _WIN32
                      GameFolderCase{"backslashes", "C:\\Users\\Жора\\Игры", kHome,
                                     paths::from_utf8("C:\\Users\\Жора\\Игры")},
                      GameFolderCase{"tilde_backslash", "~\\Games", kHome, kHome / "Games"},
                      GameFolderCase{"root_of_the_current_drive", "\\Games", kHome, std::nullopt},
                      GameFolderCase{"drive_relative", "C:Games", kHome, std::nullopt},
#endif
                      GameFolderCase{"empty", "", kHome, std::nullopt},
                      GameFolderCase{"tilde_without_a_home", "~/Games", std::nullopt, std::nullopt},
                      GameFolderCase{"tilde_with_a_relative_home", "~/Games", fs::path("home"), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(LoadSettings, ImportOfOutOfRangeMemoryIsReturnedUnwritten) {
    Folders f;
    const std::string legacy = f.golden("legacy_memory.toml");
    test::write_file(f.legacy.config_dir / "config.toml", legacy);
    auto r = LauncherConfig::load_from(f.context(true));
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(config::to_toml(*r).value_or(""), legacy);
    EXPECT_FALSE(fs::exists(f.file()));
}

TEST(LoadSettings, BrokenFileSurvivesTheSaveOfTheDefaults) {
    Folders f;
    test::write_file(f.file(), "memory_mb = [");
    ASSERT_FALSE(LauncherConfig::load_from(f.context(false)).ok());

    // What the application does next: go on with the defaults and save them.
    auto defaults = LauncherConfig::defaults_in(f.data);
    ASSERT_TRUE(defaults.save_to(f.file()).ok());
    EXPECT_EQ(test::read_file(f.file()), f.golden("defaults.toml", defaults.client_token));
    EXPECT_EQ(test::read_file(f.broken()), "memory_mb = [");

    // A later failure replaces the older copy.
    test::write_file(f.file(), "debug_mode = 3");
    ASSERT_FALSE(LauncherConfig::load_from(f.context(false)).ok());
    EXPECT_EQ(test::read_file(f.broken()), "debug_mode = 3");
}

TEST(LoadSettings, ExtraKeyIsGoneAfterTheNextSave) {
    Folders f;
    test::write_file(f.file(), f.expand(kUser + "theme = \"dark\"\n"));
    auto r = LauncherConfig::load_from(f.context(false));
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_TRUE(r->save_to(f.file()).ok());
    EXPECT_EQ(test::read_file(f.file()), f.golden("user.toml"));
}

// The legacy game folder with the three data folders; the game folder already has its own "assets".
void make_legacy_game(const Folders& f, const fs::path& game) {
    test::write_file(f.legacy_game() / "java" / "bin" / "java", "runtime");
    test::write_file(f.legacy_game() / "clients" / "sky" / "mods" / "a.jar", "jar a");
    test::write_file(f.legacy_game() / "clients" / "sky" / "options.txt", "fov:90");
    test::write_file(f.legacy_game() / "assets" / "indexes" / "5.json", "{}");
    test::write_file(f.legacy_game() / "saves" / "world.dat", "not game data");
    test::write_file(game / "assets" / "own.txt", "mine");
}

TEST(LegacyGameData, FirstStartCopiesWhatTheGameFolderLacks) {
    Folders f;
    make_legacy_game(f, f.data);
    test::write_file(f.legacy.config_dir / "config.toml", f.expand(kLegacy));
    ASSERT_TRUE(LauncherConfig::load_from(f.context(true)).ok());

    EXPECT_EQ(test::read_file(f.data / "java" / "bin" / "java"), "runtime");
    EXPECT_EQ(test::read_file(f.data / "clients" / "sky" / "mods" / "a.jar"), "jar a");
    EXPECT_EQ(test::read_file(f.data / "clients" / "sky" / "options.txt"), "fov:90");
    EXPECT_FALSE(fs::exists(f.data / "assets" / "indexes")) << "an existing folder is not copied into";
    EXPECT_FALSE(fs::exists(f.data / "saves"));
    EXPECT_EQ(test::read_file(f.legacy_game() / "java" / "bin" / "java"), "runtime") << "the legacy copy stays";
}

TEST(LegacyGameData, EveryLaterLoadCopiesIntoTheConfiguredGameFolder) {
    Folders f;
    const fs::path game = f.tmp / "games";
    make_legacy_game(f, game);
    test::write_file(f.file(), f.expand(user_with("game_directory", "game_directory = \"" + toml_text(game) + "\"")));
    ASSERT_TRUE(LauncherConfig::load_from(f.context(true)).ok());
    EXPECT_EQ(test::read_file(game / "java" / "bin" / "java"), "runtime");
    EXPECT_TRUE(fs::exists(game / "clients" / "sky" / "mods" / "a.jar"));
    EXPECT_FALSE(fs::exists(game / "assets" / "indexes"));
}

TEST(LegacyGameData, NothingIsCopiedWhenTheGameFolderIsTheLegacyOne) {
    Folders f;
    test::write_file(f.legacy_game() / "java" / "bin" / "java", "runtime");
    config::migrate_legacy_data_if_needed(f.legacy_game() / "", f.legacy);
    EXPECT_EQ(std::distance(fs::directory_iterator(f.legacy_game()), fs::directory_iterator()), 1);
    config::migrate_legacy_data_if_needed(f.data, std::nullopt);
    EXPECT_FALSE(fs::exists(f.data));
}

TEST(CopyDirRecursive, MissingSourceIsNoErrorAndCreatesNothing) {
    test::TempDir tmp;
    EXPECT_TRUE(config::copy_dir_recursive(tmp / "none", tmp / "target").ok());
    EXPECT_FALSE(fs::exists(tmp / "target"));
}

TEST(CopyDirRecursive, CopiesTheTreeReplacingFilesAndLinksAsFiles) {
    test::TempDir tmp;
    test::write_file(tmp / "src" / "a" / "b" / "deep.txt", "deep");
    test::write_file(tmp / "src" / "top.txt", "new");
    fs::create_directories(tmp / "src" / "empty");
#ifndef _WIN32  // no links with mingw's std::filesystem
    fs::create_symlink(tmp / "src" / "top.txt", tmp / "src" / "link.txt");
#endif
    test::write_file(tmp / "dst" / "top.txt", "old and longer");
    ASSERT_TRUE(config::copy_dir_recursive(tmp / "src", tmp / "dst").ok());
    EXPECT_EQ(test::read_file(tmp / "dst" / "a" / "b" / "deep.txt"), "deep");
    EXPECT_EQ(test::read_file(tmp / "dst" / "top.txt"), "new");
    EXPECT_TRUE(fs::is_directory(tmp / "dst" / "empty"));
#ifndef _WIN32
    EXPECT_FALSE(fs::is_symlink(tmp / "dst" / "link.txt"));
    EXPECT_EQ(test::read_file(tmp / "dst" / "link.txt"), "new");
#endif
}

TEST(CopyDirRecursive, GivesBackTheFirstFailure) {
    test::TempDir tmp;
    test::write_file(tmp / "src" / "sub" / "f.txt", "x");
    test::write_file(tmp / "dst" / "sub", "a file where a folder must go");
    auto r = config::copy_dir_recursive(tmp / "src", tmp / "dst");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().code);
}

struct ValidateCase {
    std::string url;
    int memory;
    std::string error;  // "" valid
};
void PrintTo(const ValidateCase& c, std::ostream* os) { *os << "\"" << c.url << "\" " << c.memory; }

class Validate : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(Validate, ChecksTheUrlFirstThenTheMemory) {
    auto c = LauncherConfig::defaults_in("/g");
    c.api_base_url = GetParam().url;
    c.memory_mb = static_cast<std::uint16_t>(GetParam().memory);
    auto r = c.validate();
    if (GetParam().error.empty()) {
        EXPECT_TRUE(r.ok()) << r.error().text();
    } else {
        EXPECT_EQ(r.ok() ? "" : r.error().text(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Validate,
    ::testing::Values(ValidateCase{"https://api.example.org/api", 4096, ""}, ValidateCase{"http://localhost", 2048, ""},
                      ValidateCase{"http://127.0.0.1", 32768, ""}, ValidateCase{"http://localhost:8000/api", 4096, ""},
                      ValidateCase{"http://127.0.0.1:8000/", 4096, ""}, ValidateCase{" https://x.org// ", 4096, ""},
                      ValidateCase{"https://127.0.0.1:9443/api", 4096, ""},
                      ValidateCase{"http://localhost/api", 4096, kInsecure},
                      ValidateCase{"http://localhost.evil.org", 4096, kInsecure},
                      ValidateCase{"http://127.0.0.1.evil.org/api", 4096, kInsecure},
                      // user information before "@": the host is the one after it
                      ValidateCase{"http://localhost:x@evil.example/api", 4096, kInsecure},
                      ValidateCase{"http://127.0.0.1:8000@evil.example", 4096, kInsecure},
                      ValidateCase{"http://localhost:", 4096, kInsecure},
                      ValidateCase{"HTTPS://api.example.org", 4096, kInsecure},
                      ValidateCase{"http://api.example.org", 4096, kInsecure}, ValidateCase{"", 4096, kInsecure},
                      ValidateCase{"   ", 4096, kInsecure}, ValidateCase{"ftp://x", 100, kInsecure},
                      ValidateCase{"https://x.org", 2047, kMemory}, ValidateCase{"https://x.org", 32769, kMemory},
                      ValidateCase{"https://x.org", 0, kMemory}));

struct NormalizeCase {
    std::string url, normalized;
};
void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << "\"" << c.url << "\""; }

class NormalizedApiUrl : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizedApiUrl, TrimsAndAvoidsLocalAddresses) {
    auto c = LauncherConfig::defaults_in("/g");
    c.api_base_url = GetParam().url;
    EXPECT_EQ(c.normalized_api_url(), GetParam().normalized);
    EXPECT_EQ(c.api_base_url, GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NormalizedApiUrl,
    ::testing::Values(NormalizeCase{"https://api.example.org/api", "https://api.example.org/api"},
                      NormalizeCase{"\u00a0 https://api.example.org/api/// \n", "https://api.example.org/api"},
                      NormalizeCase{"", kProd}, NormalizeCase{"//", kProd}, NormalizeCase{"http://localhost/", kProd},
                      NormalizeCase{"http://127.0.0.1:8000/api", kProd},
                      NormalizeCase{"https://127.0.0.1:8443/api/", "https://127.0.0.1:8443/api"},
                      NormalizeCase{"http://localhost/api", "http://localhost/api"},
                      NormalizeCase{"http://localhost:x@evil.example", "http://localhost:x@evil.example"}));

TEST(ClientToken, IsARandomVersion4UuidInHex) {
    auto a = config::new_client_token();
    auto b = config::new_client_token();
    EXPECT_TRUE(is_token(a)) << a;
    EXPECT_EQ(a[12], '4');
    EXPECT_THAT(std::string(1, a[16]), ::testing::AnyOf("8", "9", "a", "b"));
    EXPECT_NE(a, b);
    EXPECT_NE(LauncherConfig::defaults_in("/g").client_token, LauncherConfig::defaults_in("/g").client_token);
}

TEST(SaveSettings, WritesTheFieldsInOrderWithEscapes) {
    test::TempDir tmp;
    auto c = LauncherConfig::defaults_in(paths::from_utf8(kRoot + "/srv/игры \"new\"\\x"));
    c.memory_mb = 2048;
    c.client_token = "0123456789abcdef0123456789abcdef";
    const fs::path file = tmp / "a" / "b" / "config.toml";
    ASSERT_TRUE(c.save_to(file).ok());
    std::string expected = test::read_file(fs::path(QM_TEST_DATA) / "escaped.toml");
    replace_all(expected, "@ROOT@", kRoot);
    EXPECT_EQ(test::read_file(file), expected);
    auto back = config::from_toml(test::read_file(file), "/unused");
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(*back, c);
}

// The settings hold the client token: readable by the user alone, in folders the user alone may enter, also when
// an earlier version left the file open to others.
TEST(SaveSettings, TheFileAndTheFoldersMadeForItAreTheUsersAlone) {
    test::TempDir tmp;
    auto c = LauncherConfig::defaults_in("/g");
    const fs::path file = tmp / "data" / "sub" / "config.toml";
    ASSERT_TRUE(c.save_to(file).ok());
    EXPECT_TRUE(test::users_alone(file));
    EXPECT_TRUE(test::users_alone(tmp / "data"));
    EXPECT_TRUE(test::users_alone(tmp / "data" / "sub"));

    test::open_to_everyone(file);
    ASSERT_FALSE(test::users_alone(file));
    ASSERT_TRUE(c.save_to(file).ok());
    EXPECT_TRUE(test::users_alone(file));
}

TEST(SaveSettings, RefusesInvalidSettingsAndWritesNothing) {
    test::TempDir tmp;
    auto c = LauncherConfig::defaults_in("/g");
    c.memory_mb = 1024;
    auto r = c.save_to(tmp / "d" / "config.toml");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), ConfigError::memory_out_of_range());
    EXPECT_FALSE(fs::exists(tmp / "d"));
}

TEST(SaveSettings, ReportsWriterAndFileFailures) {
    test::TempDir tmp;
    auto c = LauncherConfig::defaults_in("/g");
    c.last_version = std::string("0.1\xff");
    auto r = c.save_to(tmp / "config.toml");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "ошибка сериализации настроек: the value of `last_version` is not valid UTF-8");
    EXPECT_FALSE(fs::exists(tmp / "config.toml"));

    c.last_version.reset();
    fs::create_directories(tmp / "config.toml");
    r = c.save_to(tmp / "config.toml");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ConfigError::Kind::Io);
    EXPECT_THAT(r.error().text(), ::testing::StartsWith("ошибка файла настроек: "));

    test::write_file(tmp / "plain", "x");
    r = c.save_to(tmp / "plain" / "config.toml");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ConfigError::Kind::Io);
}

TEST(LoadSettings, FileThatIsAFolderIsAnIoError) {
    Folders f;
    fs::create_directories(f.file());
    auto r = LauncherConfig::load_from(f.context(false));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ConfigError::Kind::Io);
}

TEST(LoadSettings, FirstStartThatCannotWriteFails) {
    Folders f;
    test::write_file(f.data.parent_path() / "blocker", "x");
    config::LoadContext context{f.data.parent_path() / "blocker" / ".quillmarsh", std::nullopt, std::nullopt};
    auto r = LauncherConfig::load_from(context);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ConfigError::Kind::Io);
}


TEST(LoadSettings, ProcessFormsUseTheDataFolderAndTheEnvironment) {
    test::TempDir tmp;
    const fs::path roaming = tmp / paths::from_utf8("Жора") / "roaming";
    test::EnvGuard env({{"APPDATA", paths::to_utf8(roaming)},
                 {"XDG_CONFIG_HOME", paths::to_utf8(tmp / "xdg-config")},
                 {"XDG_DATA_HOME", paths::to_utf8(tmp / "xdg-data")},
                         {config::kApiUrlVariable, "https://127.0.0.1:18443/api"}});
    EXPECT_EQ(config::config_path(), roaming / ".quillmarsh" / "config.toml");
#ifdef _WIN32
    // The legacy folders are the known folders of the application data here, whatever the environment says.
    const fs::path legacy_config = platform::roaming_app_data_dir().value() / "QuillMarsh" / "QuillMarsh Launcher" / "config";
    struct Removed {
        fs::path folder;
        ~Removed() { fs::remove_all(folder.parent_path().parent_path()); }
    } removed{legacy_config};
#else
    const fs::path legacy_config = tmp / "xdg-config" / "QuillMarsh" / "QuillMarsh Launcher" / "config";
#endif
    test::write_file(legacy_config / "config.toml", "memory_mb = 5120\n");

    auto first = LauncherConfig::load();
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(first->memory_mb, 5120) << "imported from the legacy folder";
    EXPECT_EQ(first->api_base_url, kProd) << "the override waits for the next start";
    EXPECT_EQ(first->game_directory, roaming / ".quillmarsh");

    auto second = LauncherConfig::load();
    ASSERT_TRUE(second.ok()) << second.error().text();
    EXPECT_EQ(second->api_base_url, "https://127.0.0.1:18443/api");
    ASSERT_TRUE(second->save().ok());
    EXPECT_THAT(test::read_file(config::config_path()), HasSubstr("api_base_url = \"https://127.0.0.1:18443/api\""));
}

}  // namespace
}  // namespace qm
