// The caches of the renderer keep an entry while frames use it: each entry has a `used` flag that a lookup
// sets, and the end of a frame drops the entries whose flag is still clear and clears the rest.
#pragma once

namespace qm::ui {

template <class Map>
void sweep_unused(Map& entries) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (!it->second.used) {
            it = entries.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

}  // namespace qm::ui
