/*
 * Turns two constant tables, the servers and the news, into the objects of the S3 store and the
 * HTTP routes of the back end. Both sides are derived from the same rows, so slugs, mod files and
 * object keys agree between the catalogue, the manifests and the store. The objects are slow to
 * make, since mod jars come from the JDK's tool, and the stamp built here tells the caller whether
 * a kept set still fits. The routes are plain values made from the tables, the caller's addresses
 * and the pictures folder, which must be filled before they are built.
 */
#include "network.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "support/java_tools.hpp"
#include "support/store_build.hpp"
#include "support/support.hpp"
#include "support/tiny_game.hpp"

namespace qm::demo {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Raise it whenever a table below changes what the network holds, so that kept folders are made again.
constexpr int kRevision = 1;

// Part of the object keys as well as of the JSON answers, so the manifests' keys and the stored
// objects move together when it changes.
constexpr const char* kVersion = test::kBuildVersion;  // every demo build runs this game version
// The tokens are constants, not made per run, so a session the launcher kept from an earlier run
// still matches the refresh route after a restart.
constexpr const char* kAccessToken = "demo-access-token";
constexpr const char* kRefreshToken = "demo-refresh-token";
constexpr const char* kPlayerId = "5d1c0a7e3b9f4c2a8e6d4b2a1c0f9e8d";

// `optional` decides two things at once: the manifest list a mod goes into and the prefix of its
// object key. For a required mod, default_enabled reaches only the catalogue's detail answer, not
// the manifest.
struct ModRow {
    const char* slug;
    const char* name;
    const char* summary;
    bool optional;
    bool default_enabled;
};

// The pointers refer to string literals and need no owner. A status of exactly "ACTIVE" makes a
// server count as online; any other text makes it offline, whatever its player numbers say.
struct ServerRow {
    const char* slug;
    const char* name;
    const char* eyebrow;
    const char* summary;
    const char* description;
    const char* status;
    const char* mode;
    const char* difficulty;
    const char* accent;
    int online_players;
    int max_players;
    // Appears only in the monitoring answer, not in the catalogue's list or detail.
    int record_players;
    int minimum_ram_gb;
    int recommended_ram_gb;
    int map_size;
    std::vector<ModRow> mods;
    std::vector<std::string> game_args;  // what the stand-in game does
};

// Built on the first call and kept until the program ends, so references to the rows stay valid. A
// row's position gives its id, counted from 1: a row inserted in the middle renumbers those after
// it, and their mods too.
const std::vector<ServerRow>& servers() {
    static const std::vector<ServerRow> rows = {
        {"magic-north",
         "Магия Севера",
         "Магия",
         "Чародейство среди фьордов: руны, алтари и долгие полярные ночи.",
         "Северные земли, где магия течёт по рунам старых камней. Стройте алтари, изучайте заклинания и "
         "переживите полярную ночь вместе с друзьями.\n\nСервер показывает отчёт о сбое: через несколько "
         "секунд после запуска игра падает со стеком вызовов.",
         "ACTIVE", "PvE", "Нормальная", "#7C5CFF", 37, 120, 154, 2, 4, 8000,
         {{"north-core", "Ядро Севера", "Основа магии сервера.", false, true},
          {"rune-library", "Библиотека рун", "Общие руны и их книги.", false, true},
          {"aurora-shaders", "Шейдеры сияния", "Северное сияние на небе.", true, true},
          {"frost-minimap", "Морозная миникарта", "Карта в углу экрана.", true, false}},
         {"--qm-format", "--qm-ticks=6", "--qm-throw"}},
        {"taiga-survival",
         "Выживание: Тайга",
         "Выживание",
         "Суровая тайга без карты и компаса: только костёр, топор и соседи.",
         "Бескрайний хвойный лес, зимы по полгода и редкие деревни. Игра идёт, пока вы её не остановите.",
         "ACTIVE", "PvP", "Сложная", "#2FBF71", 12, 60, 48, 2, 3, 12000,
         {{"taiga-core", "Ядро тайги", "Погода и холод.", false, true}},
         {"--qm-ticks=600"}},
        {"sky-isles",
         "Небесные острова",
         "Скоро",
         "Острова над облаками открываются совсем скоро.",
         "Сервер ещё готовится к открытию, но его небольшая сборка уже запускается.",
         "COMING_SOON", "PvE", "Лёгкая", "#46C3F0", 0, 40, 0, 1, 2, 2000, {},
         {"--qm-lines=3", "--qm-exit=0"}},
    };
    return rows;
}

// `picture` adds an image link to the article. The file name comes from the row's position, not
// from its slug.
struct NewsRow {
    const char* slug;
    const char* title;
    const char* summary;
    const char* body;
    const char* published_at;
    bool picture;
};

// Kept newest first by hand: the news pages cut slices from the table as it stands and sort
// nothing.
const std::vector<NewsRow>& news() {
    static const std::vector<NewsRow> rows = {
        {"sky-isles-soon", "Небесные острова скоро откроются", "Новый сервер над облаками почти готов.",
         "Мы достраиваем острова и проверяем мосты между ними. Следите за новостями: дата открытия будет здесь.",
         "2026-12-14T10:00:00Z", true},
        {"winter-event", "Зимний праздник на всех серверах", "Подарки, ёлки и снежные бои до конца января.",
         "С 20 декабря на всех серверах стоят ёлки с подарками. Каждый день открывается новая коробка.",
         "2026-12-10T12:00:00Z", true},
        {"magic-north-update", "Магия Севера: новые руны", "Двенадцать рун и алтарь призыва.",
         "В обновлении появились двенадцать новых рун. Алтарь призыва собирается из девяти камней.",
         "2026-12-02T09:30:00Z", false},
        {"taiga-wipe", "Вайп Тайги 1 декабря", "Мир Тайги начнётся заново.",
         "Первого декабря мир Тайги очищается. Постройки и вещи не сохраняются, ранги остаются.",
         "2026-11-25T18:00:00Z", true},
        {"launcher-news", "Лаунчер запоминает вход", "Сессия хранится в системном хранилище ключей.",
         "Лаунчер хранит ваш вход в системном хранилище ключей и больше не просит пароль при каждом запуске.",
         "2026-11-18T08:00:00Z", false},
        {"community-contest", "Конкурс построек", "Лучшая деревня получит место на спавне.",
         "Присылайте снимки своих деревень до конца месяца. Победитель получит место на спавне.",
         "2026-11-09T15:45:00Z", true},
        {"servers-moved", "Серверы переехали", "Новое железо и меньше задержек.",
         "Все серверы переехали на новое оборудование. Задержка в среднем упала вдвое.",
         "2026-10-30T07:15:00Z", false},
        {"welcome", "Добро пожаловать в QuillMarsh", "С чего начать на наших серверах.",
         "Выберите сервер в каталоге, настройте память в настройках и нажмите «Играть».",
         "2026-10-01T06:00:00Z", true},
    };
    return rows;
}

// The common wrapper of the JSON answers: the payload sits under "data", beside a code and a
// message.
std::string envelope(json data) { return json{{"code", 200}, {"message", "ok"}, {"data", std::move(data)}}.dump(); }

test::Route ok(std::string method, std::string path, json data) {
    return test::Route::answer(std::move(method), std::move(path), 200, envelope(std::move(data)));
}

// Keeps the same wrapper as a success, with null data, and repeats the HTTP status as "code" in
// the body.
test::Route refused(std::string method, std::string path, int status, const std::string& message) {
    return test::Route::answer(std::move(method), std::move(path), status,
                               json{{"code", status}, {"message", message}, {"data", nullptr}}.dump());
}

// The path must match the picture routes at the end of back_end_routes, which are named after the
// files in the pictures folder.
std::string picture_url(const BackEndOptions& o, const std::string& name) { return o.base_url + "/pictures/" + name; }

// The members common to the list and the detail answer, built once so that a server reads the same
// in both.
json row_members(const ServerRow& s, const BackEndOptions& o, int id) {
    // The std::string makes this a comparison of text; == between a const char* and a literal
    // would compare addresses.
    const bool up = std::string(s.status) == "ACTIVE";
    return {{"id", id},
            {"slug", s.slug},
            {"name", s.name},
            {"eyebrow", s.eyebrow},
            {"summary", s.summary},
            {"description", s.description},
            {"heroImageUrl", picture_url(o, fmt::format("hero-{}.png", s.slug))},
            {"minecraftVersion", kVersion},
            {"status", s.status},
            {"serverMode", s.mode},
            {"difficulty", s.difficulty},
            {"minimumRamGb", s.minimum_ram_gb},
            {"recommendedRamGb", s.recommended_ram_gb},
            {"isOnline", up},
            {"onlinePlayers", s.online_players},
            {"maxPlayers", s.max_players},
            {"modsCount", static_cast<int>(s.mods.size())}};
}

json detail(const ServerRow& s, const BackEndOptions& o, int id) {
    json d = row_members(s, o, id);
    d["lastWipeDate"] = "2026-12-01T00:00:00Z";
    d["mapSizeBlocks"] = s.map_size;
    d["accentColor"] = s.accent;
    // Set before the loop, so that a server without mods, such as sky-isles, answers with an empty
    // array and not a missing member.
    d["mods"] = json::array();
    // Gives each server its own range of mod ids: server 1 has 101 to 104, server 2 starts at 201.
    // The ranges stay apart up to 100 mods per server.
    int mod_id = id * 100;
    for (const auto& m : s.mods) {
        d["mods"].push_back({{"id", ++mod_id},
                             {"slug", m.slug},
                             {"name", m.name},
                             {"summary", m.summary},
                             {"minecraftVersion", kVersion},
                             {"loader", "Fabric"},
                             {"active", true},
                             {"optional", m.optional},
                             {"required", !m.optional},
                             {"defaultEnabled", m.default_enabled}});
    }
    return d;
}

// Serves both the single article and the news pages, so the pages carry the full body too. The
// caller passes the row's position plus one as the id.
json article(const NewsRow& n, const BackEndOptions& o, int id) {
    json a = {{"id", id},          {"slug", n.slug},        {"title", n.title},
              {"summary", n.summary}, {"body", n.body},     {"published", true},
              {"publishedAt", n.published_at}};
    // Without a picture the member is left out altogether. With one, the id names the file:
    // taiga-wipe, the fourth row, links to news-4.png.
    if (n.picture) a["imageUrl"] = picture_url(o, fmt::format("news-{}.png", id));
    return a;
}

// Sign-in and refresh give this same answer. A refresh therefore returns the refresh token it was
// given, and the next refresh matches again.
json auth_answer(const BackEndOptions& o) {
    return {{"accessToken", kAccessToken},
            {"refreshToken", kRefreshToken},
            {"clientToken", "demo-client"},
            {"accessTokenExpiresAt", "2099-01-01T00:00:00Z"},
            {"refreshTokenExpiresAt", "2099-01-01T00:00:00Z"},
            {"profile", {{"id", kPlayerId}, {"name", kPlayerName}, {"headUrl", picture_url(o, "head.png")},
                         {"privilege", "Игрок"}}}};
}

// Tells the launcher what to run and which mods to fetch for one server. Each s3Key must equal the
// key under which store_objects stores the jar; the two build it separately, so change them
// together.
std::string manifest(const ServerRow& s) {
    json m = {{"serverSlug", s.slug}, {"minecraftVersion", kVersion}, {"javaVersion", 17},
              {"mainClass", "TinyGame"}, {"clientArgs", s.game_args}};
    // Both lists exist even when they stay empty, as they do for a server without mods.
    m["requiredMods"] = json::array();
    m["optionalMods"] = json::array();
    for (const auto& mod : s.mods) {
        const std::string file = std::string(mod.slug) + ".jar";
        if (mod.optional) {
            // Optional mods are kept per game version and carry their default choice:
            // aurora-shaders goes to launcher/mods, then the version, then aurora-shaders.jar.
            m["optionalMods"].push_back({{"id", mod.slug}, {"name", mod.name}, {"fileName", file},
                                         {"description", mod.summary}, {"defaultEnabled", mod.default_enabled},
                                         {"s3Key", fmt::format("launcher/mods/{}/{}", kVersion, file)}});
        } else {
            // Required mods have no version in their key and no default choice: rune-library is
            // launcher/required/rune-library.jar.
            m["requiredMods"].push_back({{"id", mod.slug}, {"name", mod.name}, {"fileName", file},
                                         {"s3Key", fmt::format("launcher/required/{}", file)}});
        }
    }
    return m.dump();
}

// A real jar holding one file, made with the JDK's tool.
std::string jar_with(const std::string& inner_name, const std::string& bytes) {
    test::TempDir dir;
    test::write_file(dir / "content" / inner_name, bytes);
    // With -C the tool packs from inside the content folder, so entry names begin at inner_name
    // and not at the temporary path.
    auto made = test::run({test::jdk_tool("jar").string(), "--create", "--file", (dir / "out.jar").string(), "-C",
                           (dir / "content").string(), "."});
    // The exception passes through store_objects to the caller, so no network with a missing jar
    // gets stamped as finished; the next start makes it again.
    if (made.code != 0) throw std::runtime_error("jar failed: " + made.err);
    return test::read_file(dir / "out.jar");
}

}  // namespace

// Called for the store itself and again for the storage-config answer, so the launcher is told the
// very keys, region and bucket the store was given. The folder and the objects are left for the
// caller to set.
test::S3Peer::Options store_options() {
    test::S3Peer::Options o;
    o.bucket = "qm-demo";
    o.access_key = "QMDEMOACCESSKEY";
    o.secret_key = "qm-demo-secret-key";
    o.region = "eu-demo-1";
    return o;
}

// Names everything a kept network depends on: the tables' revision, the game's source and the JDK.
// The caller compares the whole text, so a change in any one of them has the network made anew.
std::string inputs_stamp() {
    const auto game = test::read_file(fs::path(QM_SOURCE_DIR) / "tests" / "runner" / "process" / "data" / "TinyGame.java");
    const auto java = test::run({test::jdk_tool("javac").string(), "-version"});
    // javac prints its version on stderr in old JDKs and on stdout in newer ones; joining both
    // finds it either way.
    return fmt::format("revision {}\ngame {}\njdk {}", kRevision, std::hash<std::string>{}(game), java.out + java.err);
}

// Adds the demo's own objects to the generated build. It starts the jar tool once for each mod and
// twice more for the shared libraries, so it is meant for a fresh network, not for every start.
std::vector<test::S3Peer::Object> store_objects() {
    auto objects = test::generated_store();
    const std::string root = fmt::format("launcher/clients/{}/", kVersion);
    for (const auto& s : servers()) {
        // The manifest sits in the server's own folder under the version: for magic-north the key
        // ends in magic-north/manifest.json.
        objects.push_back({root + s.slug + "/manifest.json", manifest(s)});
        objects.push_back({root + s.slug + "/options.txt", fmt::format("lang:ru_ru\nfov:80\nserver:{}\n", s.slug)});
        for (const auto& mod : s.mods) {
            const std::string file = std::string(mod.slug) + ".jar";
            // The same choice of prefix as in manifest; a difference between the two would send
            // the launcher to a key that has no object.
            const std::string key = mod.optional ? fmt::format("launcher/mods/{}/{}", kVersion, file)
                                                 : fmt::format("launcher/required/{}", file);
            objects.push_back({key, jar_with("fabric.mod.json", json{{"id", mod.slug}, {"name", mod.name}}.dump())});
        }
    }
    // The shared part of the game version: libraries (one of them the natives for this machine), config files.
    const std::string library = jar_with("org/qm/demo/Library.txt", "a library of the demo\n");
    // One jar's bytes serve all 120 keys, lib000 to lib119, which gives the launcher many
    // downloads for a single run of the tool.
    for (int i = 0; i < 120; ++i) {
        objects.push_back({fmt::format("launcher/libraries/{}/org/qm/demo/lib{:03}/1.0/lib{:03}-1.0.jar", kVersion, i,
                                       i, i),
                           library});
    }
    objects.push_back({fmt::format("launcher/libraries/{}/org/qm/demo/natives/1.0/natives-1.0-natives-linux.jar",
                                   kVersion),
                       jar_with("libqmdemo.so", "not a real library, only unpacked beside the game\n")});
    // These lie directly under the version, beside the server folders, and so belong to no single
    // server. Each file's content differs by its number.
    for (int i = 0; i < 60; ++i)
        objects.push_back({fmt::format("{}config/demo/setting-{:02}.cfg", root, i), fmt::format("value={}\n", i)});
    return objects;
}

// Routes for the same path are added with the accepting one first and the refusal after it. Keep
// that order: a server that takes the first match would otherwise refuse everyone.
std::vector<test::Route> back_end_routes(const BackEndOptions& o) {
    std::vector<test::Route> routes;
    // Sign-in: the demo account only; the back end's refusal for anything else.
    auto login = ok("POST", "/api/launcher/auth/login", auth_answer(o));
    // Ties the accepting route to a body with these two values; other sign-ins are left to the
    // refusal below.
    login.json_members = {{"username", kAccount}, {"password", kPassword}};
    routes.push_back(login);
    routes.push_back(refused("POST", "/api/launcher/auth/login", 401, "Неверный логин или пароль"));
    auto refresh = ok("POST", "/api/launcher/auth/refresh", auth_answer(o));
    refresh.json_members = {{"refreshToken", kRefreshToken}};
    // Only the accepted refresh is delayed; the refusal and the sign-in answer without this wait.
    refresh.delay = o.refresh_delay;
    routes.push_back(refresh);
    routes.push_back(refused("POST", "/api/launcher/auth/refresh", 401, "Сессия истекла"));
    // Succeeds with null data and sets no condition on the body.
    routes.push_back(ok("POST", "/api/launcher/auth/logout", nullptr));

    json list = json::array(), summary_servers = json::array();
    // One pass over the servers fills the list, the details and the totals. The id rises before
    // its first use, so ids start at 1 and are the same in all three answers.
    int id = 0, total_online = 0, total_max = 0, online_servers = 0;
    for (const auto& s : servers()) {
        ++id;
        list.push_back(row_members(s, o, id));
        routes.push_back(ok("GET", std::string("/api/catalog/servers/") + s.slug, detail(s, o, id)));
        const bool up = std::string(s.status) == "ACTIVE";
        summary_servers.push_back({{"id", id}, {"slug", s.slug}, {"name", s.name}, {"status", s.status},
                                   {"isOnline", up}, {"onlinePlayers", s.online_players},
                                   {"maxPlayers", s.max_players}, {"recordPlayers", s.record_players},
                                   {"lastPingAt", "2026-12-16T10:00:00Z"}});
        // Servers not yet open count in the totals too: the rows give 49 players online of 220
        // places, 40 of them from sky-isles, while only two of the three servers count as online.
        total_online += s.online_players;
        total_max += s.max_players;
        online_servers += up ? 1 : 0;
    }
    routes.push_back(ok("GET", "/api/catalog/servers", list));
    routes.push_back(ok("GET", "/api/catalog/monitoring",
                        {{"totalOnlinePlayers", total_online}, {"totalMaxPlayers", total_max},
                         {"totalServers", static_cast<int>(servers().size())}, {"onlineServersCount", online_servers},
                         {"totalCommunityPlayers", 4821}, {"measuredAt", "2026-12-16T10:00:00Z"},
                         {"servers", summary_servers}}));

    const auto& all = news();
    for (std::size_t i = 0; i < all.size(); ++i)
        routes.push_back(ok("GET", std::string("/api/news/") + all[i].slug, article(all[i], o, static_cast<int>(i + 1))));
    // A page for every limit and offset the launcher can ask: answered from the table whatever they are.
    for (std::size_t limit : {3u, 6u}) {
        // The bound runs past the end of the table, so that asking for one page too many gets an
        // empty list and not an unknown path. With eight articles, limit 3 gives offsets 0, 3, 6
        // and 9, and limit 6 gives 0, 6 and 12.
        for (std::size_t offset = 0; offset <= all.size() + limit; offset += limit) {
            json items = json::array();
            // The minimum cuts the last page short: limit 3 at offset 6 holds articles 7 and 8,
            // and offset 9 holds none.
            for (std::size_t i = offset; i < std::min(all.size(), offset + limit); ++i)
                items.push_back(article(all[i], o, static_cast<int>(i + 1)));
            // The query is part of the route's path, with limit before offset. "total" is the size
            // of the whole table, not of the page.
            routes.push_back(ok("GET", fmt::format("/api/news?limit={}&offset={}", limit, offset),
                                {{"items", items}, {"total", all.size()}}));
        }
    }

    const auto store = store_options();
    routes.push_back(ok("GET", "/api/catalog/storage-config",
                        {{"s3Url", o.store_url}, {"s3Region", store.region}, {"s3Bucket", store.bucket},
                         {"accessKey", store.access_key}, {"secretKey", store.secret_key},
                         {"downloadAuthRequired", true}, {"downloadAuthUsername", ""}, {"downloadAuthPassword", ""},
                         {"authlibInjectorPath", "launcher/authlib/authlib-injector.jar"}}));
    // No address for any system: the demo offers no update.
    routes.push_back(ok("GET", "/api/catalog/launcher-downloads", {{"windowsUrl", ""}, {"linuxUrl", ""}, {"macosUrl", ""}}));

    // The iterator throws when the folder does not exist, so the pictures have to be drawn before
    // this call. Its order is unspecified, which does no harm because each file has its own path.
    for (const auto& entry : fs::directory_iterator(o.pictures)) {
        test::Route picture;
        picture.method = "GET";
        picture.path = "/pictures/" + entry.path().filename().string();
        // Sent for each file whatever its extension, so the folder must hold nothing but PNG
        // pictures.
        picture.headers = {{"Content-Type", "image/png"}};
        picture.body_file = entry.path();
        routes.push_back(picture);
    }
    return routes;
}

}  // namespace qm::demo
