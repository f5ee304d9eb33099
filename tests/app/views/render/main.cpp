// Renders the screens' golden images into a folder (`qm_screens_render tests/app/views/data`): the explicit
// command that makes them, each to be looked at before it is committed. With names, only those states.
#include <QImage>
#include <QString>
#include <cstdio>
#include <set>
#include <string>

#include "../screens.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [STATE...]\n", argv[0]);
        return 64;
    }
    const std::string out = argv[1];
    const std::set<std::string> only(argv + 2, argv + argc);
    qm::screens::ensure_app();
    int failures = 0;
    for (const auto& state : qm::screens::golden_states()) {
        if (!only.empty() && !only.count(state.name)) continue;
        const std::string path = out + "/" + state.name + ".png";
        if (qm::screens::render_golden(state).save(QString::fromStdString(path))) {
            std::printf("rendered %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
