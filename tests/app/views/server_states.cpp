/*
 * Builds fixed launcher states by writing its fields directly, without messages or a network, and
 * then opens the detail page through real messages. Small helpers make a plain row or mod, and the
 * state functions change only what sets each one apart. Those functions do not lay anything out,
 * so the caller rebuilds the screen after them. `open_detail` goes the other way: it delivers
 * messages to the core in a fixed order and needs a filled server list first.
 */
#include "server_states.hpp"

#include <fmt/format.h>

#include "assets/pictures.hpp"

namespace qm::screens {

namespace {

// Serves both as the row's address and as the key of its picture in `content_images`; the two must
// be equal for the picture to be found.
constexpr std::string_view kSkyPicture = "https://cdn.quillmarsh.test/servers/skytech.png";

// An ordinary row. The picture, the recommended memory, the tags and the description stay unset,
// so a state shows them only where it fills them in.
app::ServerDisplay row(std::string slug, std::string name, std::string status, bool online) {
    return app::ServerDisplay{.slug = std::move(slug),
                              .name = std::move(name),
                              .eyebrow = "Сезон 3",
                              .minecraft_version = "1.20.1",
                              .summary = "Индустриальная сборка с автоматизацией и космосом",
                              .status = std::move(status),
                              .minimum_ram_gb = 4,
                              .online_players = 57,
                              .max_players = 200,
                              .online = online};
}

// Required is always the opposite of optional here. Loader, version and summary are left unset, so
// a mod made this way shows the page's fallbacks.
api::CatalogModItem mod(std::string slug, std::string name, bool optional) {
    api::CatalogModItem m;
    m.slug = std::move(slug);
    m.name = std::move(name);
    m.optional = optional;
    m.required = !optional;
    return m;
}

void signed_in(app::Launcher& s) {
    s.profile = api::Profile{.id = "p-1", .name = "Steve"};
    s.access_token = "access-1";
    s.current_tab = app::Tab::Servers;
}

}  // namespace

void five_servers(app::Launcher& s) {
    signed_in(s);
    app::ServerDisplay sky = row("skytech", "SkyTech Индустрия", "ONLINE", true);
    sky.hero_image_url = std::string(kSkyPicture);
    sky.eyebrow = "Индустрия";
    sky.recommended_ram_gb = 8;
    sky.tags = {"Выживание", "Сложный"};
    sky.description =
        "Большая индустриальная сборка: от первых паровых машин до орбитальных станций. Стройте заводы, "
        "прокладывайте трубопроводы и объединяйтесь с другими игроками в корпорации.";
    // Maintenance with the online flag set: a view that looked at the flag alone would show this
    // row as online.
    app::ServerDisplay north = row("north", "Выживание: Северные земли", "MAINTENANCE", true);
    // No picture is stored under this address, so the row stands for one whose download has not
    // finished.
    north.hero_image_url = "https://cdn.quillmarsh.test/servers/north-not-loaded.png";
    north.summary = "Суровая зима, редкие ресурсы и долгие ночи: выживание вдали от спавна, где каждый костёр "
                    "на счету, а соседи бывают опаснее волков";
    app::ServerDisplay arcane = row("arcane", "Arcane Magic", "COMING_SOON", true);
    arcane.summary = "Магия, ритуалы и древние башни";
    // The reverse of the row above: the status says online but the flag is off, and the views show
    // it as offline.
    app::ServerDisplay block = row("skyblock", "SkyBlock", "ONLINE", false);
    block.summary = "Один остров и бесконечное небо";
    app::ServerDisplay test = row("test", "Test Realm", "ONLINE", true);
    // Zero of zero players must be shown as a count and not as offline.
    test.online_players = 0;
    test.max_players = 0;
    test.summary = "Песочница для проверки новых модов";
    s.servers = {sky, north, arcane, block, test};
    s.selected_server = 0;
    // Stored under the address itself, so row 0 is the only one of the five with a picture ready.
    s.content_images[std::string(kSkyPicture)] = assets::hero();
}

void fifty_servers(app::Launcher& s) {
    signed_in(s);
    static constexpr std::array<std::string_view, 5> kNames{"Tech", "Survival", "Magic", "Sky", "Realm"};
    s.servers.clear();
    for (int i = 0; i < 50; ++i) {
        // Row 7, for example, is "Magic 07" with the slug "s7" and is online; every third row from
        // 0 is offline.
        app::ServerDisplay r = row(fmt::format("s{}", i), fmt::format("{} {:02}", kNames[std::size_t(i) % 5], i), "ONLINE", i % 3 != 0);
        r.hero_image_url = fmt::format("https://cdn.quillmarsh.test/servers/{}.png", i);
        // Even rows get a picture, 25 in all. This must come before the row is moved into the
        // list, because it reads the row's address.
        if (i % 2 == 0) s.content_images[*r.hero_image_url] = assets::hero();
        s.servers.push_back(std::move(r));
    }
    // A row near the middle of the list; being even, it has its picture.
    s.selected_server = 24;
}

void run_game_of(app::Launcher& s, std::size_t at) {
    // The game is tied to a server by name alone, so rows that share a name all count as running.
    // `at` throws for a row that does not exist.
    s.running_game = app::RunningGame{.server_name = s.servers.at(at).name, .pid = 4242};
}

api::CatalogServerDetail skytech_detail() {
    api::CatalogServerDetail d;
    d.slug = "skytech";
    d.name = "SkyTech Индустрия";
    d.minecraft_version = "1.20.1";
    d.server_mode = "Выживание";
    d.difficulty = "Сложная";
    d.last_wipe_date = "2026-11-01";
    // The length of one side; the page writes it twice, as 10000×10000.
    d.map_size_blocks = 10000;
    api::CatalogModItem minimap = mod("xaeros-minimap", "Xaero's Minimap", true);
    minimap.summary = "Мини-карта в углу экрана";
    minimap.default_enabled = true;
    api::CatalogModItem shaders = mod("oculus", "Oculus", true);
    // Blank but not empty, so that a check for emptiness alone would show a bare line instead of
    // the description.
    shaders.summary = "   ";
    shaders.description = "Поддержка шейдеров";
    shaders.default_enabled = false;
    api::CatalogModItem emotes = mod("qm-emotes", "QuillMarsh Emotes", true);
    // Optional, custom and an add-on at once: this card carries all three marks and has the least
    // room for its title.
    emotes.custom = true;
    emotes.addon = true;
    emotes.default_enabled = false;
    // The optional mods go first and the required ones are appended below. Tests rely on this when
    // they cut the list to three.
    d.mods = {minimap, shaders, emotes};
    // Deliberately not alphabetical, and one name starts with a small letter, so a page that did
    // not sort, or sorted by bytes, would show it.
    const std::array<std::string_view, 9> required{"Mekanism", "Applied Energistics 2", "jei integration", "Create",
                                                   "Thermal Expansion", "Immersive Engineering", "Mekanism Generators",
                                                   "QuillMarsh Core", "Ad Astra"};
    for (std::string_view name : required) {
        api::CatalogModItem m = mod(std::string(name), std::string(name), false);
        if (name == "Mekanism Generators") m.addon = true;
        if (name == "QuillMarsh Core") m.custom = true;
        // The one mod with its own loader and version, which must win over the defaults.
        if (name == "Create") {
            m.loader = "NeoForge";
            m.minecraft_version = "1.20.4";
        }
        d.mods.push_back(std::move(m));
    }
    return d;
}

// The order matters. The page is set first, so that every delivery lays out this page; the opening
// comes next, because the answer needs the request number it leaves in the state; the tab comes
// last, on the page already open.
void open_detail(Screen& screen, bool detail_arrives, bool mods_tab) {
    screen.page = detail_page;
    screen.deliver(app::msg::OpenServerDetail{0});
    if (detail_arrives)
        screen.deliver(app::msg::ServerDetailLoaded{skytech_detail(), screen.state().server_detail_request});
    if (mods_tab) screen.deliver(app::msg::ServerDetailTabSelected{true});
}

ui::Element servers_page(const app::Launcher& s) { return s.view_servers_list(); }
ui::Element detail_page(const app::Launcher& s) { return s.view_server_detail(); }

}  // namespace qm::screens
