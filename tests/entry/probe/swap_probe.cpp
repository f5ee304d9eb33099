// The swap of the self-update library, run on files the test made, that kills itself (SIGKILL, as a power cut
// or a task manager would end it) at the named step.
//   qm_swap_probe <executable> <candidate> <expected md5> <marker_temporary|marker|backup|replaced|restarted>
#include <signal.h>

#include <cstdio>
#include <string_view>

#include "updater/swap.hpp"

int main(int argc, char** argv) {
    using qm::updater::SwapStep;
    if (argc != 5) {
        std::fputs("usage: qm_swap_probe <executable> <candidate> <md5> <marker_temporary|marker|backup|replaced|restarted>\n",
                   stderr);
        return 2;
    }
    const std::string_view at = argv[4];
    const SwapStep kill_at = at == "marker_temporary" ? SwapStep::MarkerFlushed
                             : at == "marker"           ? SwapStep::MarkerWritten
                             : at == "backup"   ? SwapStep::BackupMade
                             : at == "replaced" ? SwapStep::Replaced
                                                : SwapStep::Restarted;
    qm::updater::SwapOptions options;
    options.observer = [kill_at](SwapStep step) {
        if (step == kill_at) ::raise(SIGKILL);
    };
    auto swapped = qm::updater::swap_and_restart(qm::updater::update_files(argv[1]), argv[2], argv[3], options);
    if (!swapped) std::fprintf(stderr, "%s\n", swapped.error().text().c_str());
    return swapped ? 0 : 1;
}
