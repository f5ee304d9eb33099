// The stand-in game of the launch tests: tests/runner/process/data/TinyGame.java, compiled with the JDK's javac into
// a jar once per build folder and reused (see the Java file for the "--qm-…" arguments it obeys).
#pragma once

#include <filesystem>

namespace qm::test {

// The real `java` of the machine (symbolic links resolved, so that its folder is the runtime's "bin").
std::filesystem::path system_java();

// The jar of the tiny game, main class "TinyGame"; compiled on first use. Throws when javac fails.
std::filesystem::path tiny_game_jar();

// True when no process of that id exists any more (a zombie waiting for its reaper counts as gone).
bool process_gone(long pid);

}  // namespace qm::test
