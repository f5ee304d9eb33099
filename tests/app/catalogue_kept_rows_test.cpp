// The catalogue keeps its rows from frame to frame: after any change to what a row shows, the kept page draws
// exactly what a page built afresh draws.
#include <gtest/gtest.h>

#include <QImage>
#include <fmt/format.h>
#include <functional>

#include "support/fake_ports.hpp"
#include "app/core/launcher.hpp"
#include "assets/pictures.hpp"
#include "offscreen_app.hpp"
#include "ui/interface.hpp"

namespace qm::app {
namespace {

constexpr ui::Size kWindow{900, 700};

// One edit to the launcher's state that has to alter the drawing. The name becomes the end of the
// test's name, so it must be unique and hold just letters, digits and underscores.
struct Change {
    std::string name;
    std::function<void(Launcher&)> apply;
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class KeptCatalogue : public ::testing::TestWithParam<Change> {
protected:
    void SetUp() override {
        test::ensure_offscreen_app();
        s.profile = api::Profile{.id = "p-1", .name = "Steve"};
        s.current_tab = Tab::Servers;
        // The rows are "Realm 0" to "Realm 3", with pictures 0.png to 3.png. Two cases below reach
        // row 1 through the name "Realm 1" and the address of 1.png, so a change to these formats
        // has to be made there too.
        for (int i = 0; i < 4; ++i)
            s.servers.push_back(ServerDisplay{.slug = fmt::format("s{}", i),
                                              .name = fmt::format("Realm {}", i),
                                              .eyebrow = "Сезон 3",
                                              .minecraft_version = "1.20.1",
                                              .summary = "Короткое описание",
                                              .hero_image_url = fmt::format("https://cdn.quillmarsh.test/{}.png", i),
                                              .status = "ONLINE",
                                              .online_players = 40,
                                              .max_players = 200,
                                              .online = true});
    }

    QImage frame(ui::Interface& ui) {
        ui.rebuild(s.view_servers_list(), kWindow);
        QImage image = ui.render();
        ui.renderer().end_frame();
        return image;
    }

    // Declared before the launcher, which boots from these ports: members are initialised in this
    // order and destroyed in reverse, so the fakes also outlive it.
    fake::Ports fakes;
    Launcher s{Launcher::boot(fakes.ports()).first};
};

TEST_P(KeptCatalogue, DrawsWhatAFreshPageDraws) {
    ui::Interface kept;
    const QImage before = frame(kept);
    // The edit goes straight into the state and the kept page is not told. It has to notice the
    // difference by itself at its next rebuild, while the fresh page has no earlier rows to reuse.
    GetParam().apply(s);
    ui::Interface fresh;
    const QImage expected = frame(fresh);
    // Stops the case here, because if the change drew nothing new, a kept page that ignored it
    // would still pass the last check.
    ASSERT_FALSE(before == expected) << "the change does not show: the case tests nothing";
    EXPECT_TRUE(frame(kept) == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptCatalogue,
    ::testing::Values(
        Change{"name", [](Launcher& s) { s.servers[1].name = "SkyTech"; }},
        Change{"eyebrow", [](Launcher& s) { s.servers[1].eyebrow = "PVP"; }},
        Change{"version", [](Launcher& s) { s.servers[1].minecraft_version = "1.7.10"; }},
        Change{"summary_grows_the_row",
               [](Launcher& s) { s.servers[0].summary = std::string(12, 'x') + " " + std::string(400, 'y'); }},
        Change{"players", [](Launcher& s) { s.servers[2].online_players = 41; }},
        Change{"capacity", [](Launcher& s) { s.servers[2].max_players = 300; }},
        Change{"offline", [](Launcher& s) { s.servers[2].online = false; }},
        Change{"maintenance", [](Launcher& s) { s.servers[2].status = "MAINTENANCE"; }},
        Change{"selection", [](Launcher& s) { s.selected_server = 2; }},
        Change{"game_running_here", [](Launcher& s) { s.running_game = RunningGame{.server_name = "Realm 1", .pid = 7}; }},
        Change{"picture_downloaded", [](Launcher& s) { s.content_images["https://cdn.quillmarsh.test/1.png"] = assets::hero(); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm::app
