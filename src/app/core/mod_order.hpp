// The two sections of a server's mod list as the detail page shows them: the optional mods in catalogue order,
// and the main mods filtered by the search text and put in the chosen order. The page calls it on every draw;
// the state keeps none of the result.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "api/catalog.hpp"
#include "app/core/values.hpp"

namespace qm::app {

struct ModSections {
    // Both refer into the list given to order_server_mods and must not outlive it.
    std::vector<std::reference_wrapper<const api::CatalogModItem>> optional;
    std::vector<std::reference_wrapper<const api::CatalogModItem>> main;
};

// The optional section is never searched or sorted. The main section keeps the mods whose lower-cased name
// holds the trimmed, lower-cased search text, sorted stably by lower-cased name compared as UTF-8 bytes (digits,
// then Latin, then Cyrillic, "ё" after "я"): NameDesc is the whole NameAsc order reversed (ties in reverse
// catalogue order); ModsFirst and AddonsFirst put the plain mods or the add-ons first, each group by name.
ModSections order_server_mods(const std::vector<api::CatalogModItem>& mods, std::string_view search, ModSort sort);

}  // namespace qm::app
