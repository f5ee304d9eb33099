// The one toolkit application of the app tests' process: widgets (the message box is one) on the offscreen
// platform with DISPLAY unset, the bundled fonts loaded. Made on first use, never destroyed.
#pragma once

#include <QApplication>

#include <cstdlib>

#include "ui/fonts.hpp"

namespace qm::test {

inline void ensure_offscreen_app() {
    static QApplication* the_app = [] {
        unsetenv("DISPLAY");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "qm_app_tests";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        (void)ui::load_fonts();
        return a;
    }();
    (void)the_app;
}

}  // namespace qm::test
