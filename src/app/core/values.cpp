/*
 * Maps a mod order to its Russian label, a view of a string literal that stays valid throughout
 * the run.
 */
#include "app/core/values.hpp"

namespace qm::app {

std::string_view to_string(ModSort sort) {
    switch (sort) {
        case ModSort::NameAsc: return "Название А–Я";
        case ModSort::NameDesc: return "Название Я–А";
        case ModSort::ModsFirst: return "Тип: моды сначала";
        case ModSort::AddonsFirst: return "Тип: аддоны сначала";
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

}  // namespace qm::app
