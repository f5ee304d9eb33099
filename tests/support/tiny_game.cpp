/*
 * Locates the machine's JDK through PATH, and compiles and packs one Java source into a jar that
 * later calls reuse until the source becomes newer. The tools come from the folder of the resolved
 * java, and a non-zero exit of either becomes an exception with its error output. A separate check
 * reads /proc to tell whether a process has ended.
 */
#include "support/tiny_game.hpp"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "support/support.hpp"

namespace qm::test {

namespace {

fs::path find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin";
    std::size_t start = 0;
    // The bound includes the size so that an empty last entry is tried too: for "a:" start is 0,
    // then 2, and 3 ends the loop.
    while (start <= list.size()) {
        auto end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        fs::path candidate = fs::path(list.substr(start, end - start)) / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
        start = end + 1;
    }
    throw std::runtime_error(name + " is not on PATH");
}

}  // namespace

bool process_gone(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself hold ")" or spaces, so the last one is
    // taken; the state letter is two characters on, as in "7 (a) b) Z".
    auto close = line.rfind(')');
    return close == std::string::npos || line.size() < close + 3 || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

fs::path system_java() { return fs::canonical(find_in_path("java")); }

fs::path tiny_game_jar() {
    const fs::path source = fs::path(QM_SOURCE_DIR) / "tests" / "runner" / "process" / "data" / "TinyGame.java";
    const fs::path folder = fs::path(QM_BINARY_DIR) / "tiny_game";
    const fs::path jar = folder / "tiny-game.jar";
    std::error_code ec;
    if (fs::exists(jar, ec) && fs::last_write_time(jar, ec) >= fs::last_write_time(source)) return jar;

    // Several test processes may get here at once: each builds in a folder of its own and renames the jar into
    // place, so a reader never sees half a jar.
    TempDir work;
    const fs::path bin = system_java().parent_path();
    auto compiled = run({(bin / "javac").string(), "-encoding", "UTF-8", "-d", (work / "classes").string(),
                         source.string()});
    if (compiled.code != 0) throw std::runtime_error("javac failed: " + compiled.err);
    auto packed = run({(bin / "jar").string(), "--create", "--file", (work / "game.jar").string(), "-C",
                       (work / "classes").string(), "."});
    if (packed.code != 0) throw std::runtime_error("jar failed: " + packed.err);
    fs::create_directories(folder);
    // The copy lands beside the jar first because a rename replaces a file in one step just within
    // one file system, and the temporary folder may be on another.
    const fs::path staged = folder / ("tiny-game." + std::to_string(::getpid()) + ".jar");
    fs::copy_file(work / "game.jar", staged, fs::copy_options::overwrite_existing);
    fs::rename(staged, jar);
    return jar;
}

}  // namespace qm::test
