// The catalogue states the server pages' tests and golden images share: five servers covering every status,
// both pictures and long Cyrillic texts; fifty servers; and a detail page with three optional and nine
// required mods.
#pragma once

#include "screens.hpp"

namespace qm::screens {

// Signed in, on the catalogue, with the five servers; row 0 is selected and has a downloaded picture.
void five_servers(app::Launcher& s);
// Signed in, on the catalogue, with fifty servers, half of them with a downloaded picture.
void fifty_servers(app::Launcher& s);
// A running game of the server in that row.
void run_game_of(app::Launcher& s, std::size_t row);
// The detail of row 0 as the back end sends it: three optional mods, nine required ones.
api::CatalogServerDetail skytech_detail();
// The page of row 0 opened through the core, with its detail arrived (or not), on the tab given.
void open_detail(Screen& screen, bool detail_arrives, bool mods_tab);

// The pages alone where the shell puts them.
ui::Element servers_page(const app::Launcher& s);
ui::Element detail_page(const app::Launcher& s);

}  // namespace qm::screens
