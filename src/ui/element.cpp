/*
 * Picks an element's sizing by its node kind and packs lazy keys into byte strings.
 */
#include "ui/element.hpp"

#include "ui/widgets.hpp"

namespace qm::ui {

Sizing Node::sizing_of(const Kind& kind) {
    return std::visit([](const auto& k) { return BehaviorOf<decltype(k)>::sizing(k); }, kind);
}

// Parts "ab", "c" give 2ab1c, while "a", "bc" give 1a2bc.
LazyKey& LazyKey::add(std::string_view part) {
    add(std::int64_t(part.size()));
    key_ += part;
    return *this;
}

// Appends eight raw bytes in host order, so a key can contain zero bytes.
LazyKey& LazyKey::add(std::int64_t number) {
    key_.append(reinterpret_cast<const char*>(&number), sizeof number);
    return *this;
}

}  // namespace qm::ui
