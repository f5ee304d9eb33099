#include "ui/element.hpp"

#include "ui/widgets.hpp"

namespace qm::ui {

Sizing Node::sizing_of(const Kind& kind) {
    return std::visit([](const auto& k) { return BehaviorOf<decltype(k)>::sizing(k); }, kind);
}

}  // namespace qm::ui
