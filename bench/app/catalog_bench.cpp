// The catalogue, news, pictures and monitoring arms on fakes (no disk, no network), the catalogue rows and the
// mod order. Goals: ServersLoaded with 200 servers (rows, picture filter and the picture task) under 300 µs;
// MonitoringLoaded with 200 items onto 200 rows under 300 µs; order_server_mods over 500 mods with a search,
// in each order, under 500 µs; every other arm of these under 20 µs. Messages are built outside the timing.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>

#include "support/fake_ports.hpp"
#include "app/core/launcher.hpp"
#include "app/core/mod_order.hpp"

namespace qm::app {
namespace {

// `fakes` is declared before `s`, whose initializer takes its ports from it; swapping the two
// would use the fakes before they are constructed.
struct Core {
    fake::Ports fakes;
    Launcher s = Launcher::boot(fakes.ports()).first;
};

// Ids count from 1 and slugs from 0, so row 3 has id 4 and slug server-3. monitoring() numbers its
// items the same way, which is what lets the two be matched. Each row has its own picture address,
// so none is a duplicate for the picture filter.
std::vector<api::CatalogServerItem> catalogue(int count) {
    std::vector<api::CatalogServerItem> items;
    for (int i = 0; i < count; ++i) {
        api::CatalogServerItem item;
        item.id = i + 1;
        item.slug = fmt::format("server-{}", i);
        item.name = fmt::format("Сервер номер {}", i);
        item.summary = "Выживание с модами, квестами и экономикой для всей компании";
        item.description = std::string(400, 'd');
        item.hero_image_url = fmt::format("https://cdn.quillmarsh.net/servers/{}/hero.webp", i);
        item.minecraft_version = "1.20.1";
        // Every seventh row from row 0 on is offline: 29 of 200.
        item.status = i % 7 == 0 ? "OFFLINE" : "ONLINE";
        item.server_mode = "выживание";
        item.difficulty = "Hard";
        item.minimum_ram_gb = 4;
        item.recommended_ram_gb = 8;
        item.is_online = true;
        item.online_players = i;
        item.max_players = 100;
        items.push_back(std::move(item));
    }
    return items;
}

api::MonitoringSummary monitoring(int count) {
    api::MonitoringSummary summary;
    for (int i = count - 1; i >= 0; --i) {  // the last row's item first: the longest searches
        api::ServerMonitoringItem item;
        item.id = i + 1;
        item.slug = fmt::format("server-{}", i);
        item.status = "ONLINE";
        // Every third item is offline, and the player figures differ from the catalogue's: row 10
        // has 10 of 100 there and 15 of 120 here.
        item.is_online = i % 3 != 0;
        item.online_players = i + 5;
        item.max_players = 120;
        summary.servers.push_back(std::move(item));
    }
    return summary;
}

// The slugs run from news-0, so the article at index 1 is the news-1 that the article cases open
// and load.
std::vector<api::NewsArticleItem> articles(int count) {
    std::vector<api::NewsArticleItem> items;
    for (int i = 0; i < count; ++i) {
        api::NewsArticleItem a;
        a.slug = fmt::format("news-{}", i);
        a.title = "Обновление сервера";
        a.image_url = fmt::format("https://cdn.quillmarsh.net/news/{}.webp", i);
        items.push_back(std::move(a));
    }
    return items;
}

// Writes the profile and the token straight into the state, without a sign-in message and the
// tasks that would come with it.
void signed_in(Launcher& s) {
    s.profile = api::Profile{"uuid", "Steve", std::nullopt};
    s.access_token = "token";
}

// One update on a state that `prepare` makes ready and a message that `make` builds, both outside the timing.
void update_of(benchmark::State& state, std::function<Message()> make, std::function<void(Launcher&)> prepare) {
    Core core;
    signed_in(core.s);
    // Loads 200 rows before the loop, so each case works on a full catalogue. The returned task is
    // dropped.
    core.s.update(msg::ServersLoaded{catalogue(200)});
    for (auto _ : state) {
        state.PauseTiming();
        prepare(core.s);
        // Built while the timer stands still, since copying a message with 200 servers would
        // otherwise count towards its update.
        Message m = make();
        state.ResumeTiming();
        auto task = core.s.update(std::move(m));
        benchmark::DoNotOptimize(task);
    }
}

void nothing(Launcher&) {}

// Each call returns a copy of `m`, so the update may move from it.
template <class M>
std::function<Message()> message(M m) {
    return [m] { return Message(m); };
}

void register_updates() {
    struct Case {
        const char* name;
        std::function<Message()> make;
        std::function<void(Launcher&)> prepare = nothing;
    };
    const auto servers = catalogue(200);
    const auto figures = monitoring(200);
    const auto page = articles(6);
    // Made by a lambda called on the spot, so that it can be const. The slug belongs to row 3, the
    // row that OpenServerDetail{3} opens.
    const auto detail = [] {
        api::CatalogServerDetail d;
        d.slug = "server-3";
        for (int i = 0; i < 120; ++i) {
            api::CatalogModItem mod;
            mod.name = fmt::format("Mod {}", i);
            d.mods.push_back(mod);
        }
        return d;
    }();
    // Forgets the content pictures before each update, so that the picture filter meets the same
    // work in every iteration and not just in the first.
    auto no_pictures = [](Launcher& s) { s.content_images.clear(); };
    // Opens the detail through a real update, and only while there is no server_config, so later
    // iterations normally skip it.
    auto opened = [](Launcher& s) {
        if (!s.server_config) s.update(msg::OpenServerDetail{3});
    };
    auto article_open = [](Launcher& s) { s.selected_article_slug = "news-1"; };
    // A countdown of 1 is set before each tick, so the timed tick is the one that reconnects and
    // not one that only counts down.
    auto offline_due = [](Launcher& s) {
        s.offline = true;
        s.reconnect_countdown = 1;
    };
    // Page 1 is marked as loading because NewsPageLoaded{1, ...} is the answer to that page.
    auto page_loading = [](Launcher& s) {
        s.news_page = 1;
        s.news_page_loading = true;
    };
    // A message that answers a request must fit the state, so its `prepare` sets the matching
    // value: ServerDetailLoaded carries 0 and server_detail_request is set to 0, and
    // NewsArticleLoaded carries news-1 with that slug selected.
    std::vector<Case> cases{
        {"ServersLoaded/200", message(msg::ServersLoaded{servers}), no_pictures},
        {"MonitoringLoaded/200", message(msg::MonitoringLoaded{figures})},
        {"ServerSelected", message(msg::ServerSelected{5})},
        {"TabSelected", message(msg::TabSelected{Tab::Servers})},
        {"ServerDetailTabSelected", message(msg::ServerDetailTabSelected{true})},
        {"ModSearchChanged", message(msg::ModSearchChanged{"журнал"})},
        {"ModSortSelected", message(msg::ModSortSelected{ModSort::AddonsFirst})},
        {"OpenServerDetail", message(msg::OpenServerDetail{3})},
        {"ServerDetailLoaded", [detail] { return Message(msg::ServerDetailLoaded{detail, 0}); },
         [](Launcher& s) { s.server_detail_request = 0; }},
        {"OptionalModToggled", message(msg::OptionalModToggled{"shaders", true}), opened},
        {"ContentImageLoaded", message(msg::ContentImageLoaded{"https://cdn/x.png", fake::Pictures::one_pixel()})},
        {"OpenNews", message(msg::OpenNews{})},
        {"LoadNewsPage", message(msg::LoadNewsPage{3})},
        {"NewsPageLoaded/6", message(msg::NewsPageLoaded{1, api::NewsListResponse{page, 40}}),
         [=](Launcher& s) {
             // The helpers are captured by copy, since this lambda runs after register_updates has
             // returned.
             page_loading(s);
             no_pictures(s);
         }},
        {"OpenNewsArticle", message(msg::OpenNewsArticle{"news-1"})},
        {"NewsArticleLoaded", message(msg::NewsArticleLoaded{"news-1", page[1]}),
         [=](Launcher& s) {
             article_open(s);
             no_pictures(s);
         }},
        {"RefreshNews", message(msg::RefreshNews{})},
        {"NewsLoaded/3", message(msg::NewsLoaded{api::NewsListResponse{articles(3), 40}}), no_pictures},
        {"ReconnectNow", message(msg::ReconnectNow{})},
        {"ReconnectTimerTick/reconnect", message(msg::ReconnectTimerTick{}), offline_due},
        {"MonitoringTimerTick", message(msg::MonitoringTimerTick{})},
    };
    for (auto& c : cases) {
        benchmark::RegisterBenchmark((std::string("Update/") + c.name).c_str(),
                                     [make = c.make, prepare = c.prepare](benchmark::State& state) {
                                         update_of(state, make, prepare);
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
}

// Builds names of two words and a number, mixing Cyrillic with Latin and upper with lower case: i
// = 1 gives "quest Журнал 919". The two words always differ, and for up to 1,000 mods no number
// repeats, so all names are distinct and not in sorted order.
std::vector<api::CatalogModItem> mods(int count) {
    std::vector<api::CatalogModItem> out;
    const char* words[] = {"Журнал", "quest", "Map", "ёж", "Storage", "магия", "Tech", "Quick Recipes"};
    for (int i = 0; i < count; ++i) {
        api::CatalogModItem mod;
        mod.id = i;
        mod.name = fmt::format("{} {} {}", words[i % 8], words[(i * 5 + 3) % 8], (i * 7919) % 1000);
        // One mod in four is an add-on and one in ten is optional; in a list of 500 that makes 125
        // and 50, with 25 being both.
        mod.addon = i % 4 == 0;
        mod.optional = i % 10 == 0;
        out.push_back(std::move(mod));
    }
    return out;
}

void BM_OrderServerMods(benchmark::State& state) {
    const auto list = mods(500);
    const auto sort = static_cast<ModSort>(state.range(0));
    // The search is in upper case with spaces around it, so it matches "Журнал" only if the spaces
    // are trimmed and case is ignored. That word is in 126 of the 500 names, those where i % 8 is
    // 0 or 1.
    const std::string search = state.range(1) ? " ЖУР " : "";
    for (auto _ : state) benchmark::DoNotOptimize(order_server_mods(list, search, sort));
}
// Four orders, each without and with the search, make eight runs, such as sort:2/search:1.
BENCHMARK(BM_OrderServerMods)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"sort", "search"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::app

int main(int argc, char** argv) {
    // Has to come before RunSpecifiedBenchmarks, which runs only what is registered by then.
    qm::app::register_updates();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
