// A page framed as the shell frames the content of a tab, without the shell's side bar: the glass panel of
// 954 × 604 with its padding of 18, placed where the shell places it, over the window's background picture.
// The screen tests and the screen benchmarks draw a page alone in it.
#pragma once

#include "assets/pictures.hpp"
#include "theme/styles.hpp"
#include "ui/interface.hpp"

namespace qm::test {

inline ui::Element in_content_panel(ui::Element page) {
    auto panel = ui::container(ui::container(std::move(page)).width(ui::Fill).height(ui::Fill).padding(18))
                     .width(954)
                     .height(604)
                     .style(theme::shell_glass_style);
    return ui::stack({ui::image(assets::background()).width(ui::Fill).height(ui::Fill).fit(ui::ContentFit::Cover),
                      ui::container(std::move(panel)).padding({84, 0, 0, 294})})
        .width(ui::Fill)
        .height(ui::Fill);
}

}  // namespace qm::test
