/*
 * Walks the catalogue list once, sending optional mods straight to their section and matching
 * others into temporary entries that pair a pointer with a sort key; these are sorted, then
 * reduced to references, so no mod is copied.
 */
#include "app/core/mod_order.hpp"

#include <algorithm>
#include <string>

#include "common/text.hpp"

namespace qm::app {

ModSections order_server_mods(const std::vector<api::CatalogModItem>& mods, std::string_view search, ModSort sort) {
    // The lower-cased names are made once per call, not once per comparison; the order is the same.
    struct Entry {
        const api::CatalogModItem* mod;
        std::string key;
    };
    const std::string query = text::to_lower_full(text::trim(search));

    ModSections sections;
    std::vector<Entry> main;
    main.reserve(mods.size());
    for (const auto& mod : mods) {
        if (mod.optional) {
            sections.optional.emplace_back(mod);
            continue;
        }
        std::string key = text::to_lower_full(mod.name);
        // A search text that is empty after trimming filters nothing out.
        if (!query.empty() && key.find(query) == std::string::npos) continue;
        main.push_back({&mod, std::move(key)});
    }

    const auto by_name = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    switch (sort) {
        case ModSort::NameAsc: std::stable_sort(main.begin(), main.end(), by_name); break;
        case ModSort::NameDesc:
            // Sorting ascending and then reversing also flips ties: equal keys at catalogue places
            // 1 and 2 come out as 2, 1.
            std::stable_sort(main.begin(), main.end(), by_name);
            std::reverse(main.begin(), main.end());
            break;
        case ModSort::ModsFirst:
        case ModSort::AddonsFirst: {
            const bool addons_first = sort == ModSort::AddonsFirst;
            std::stable_sort(main.begin(), main.end(), [&](const Entry& a, const Entry& b) {
                // True for the group that goes last: under AddonsFirst an add-on gives true !=
                // true, so false, and a plain mod gives true; ModsFirst swaps them.
                const bool a_late = a.mod->addon != addons_first;
                const bool b_late = b.mod->addon != addons_first;
                if (a_late != b_late) return b_late;
                return a.key < b.key;
            });
            break;
        }
    }

    sections.main.reserve(main.size());
    for (const auto& e : main) sections.main.emplace_back(*e.mod);
    return sections;
}

}  // namespace qm::app
