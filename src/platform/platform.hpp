// The operating system as the rest of the launcher sees it. This layer is the only code that includes OS
// headers; posix/ holds its implementation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// The word that names this platform in object-store keys and natives-jar names ("linux" here, "windows" there).
std::string_view platform_word();

// The separator of path lists such as the Java class path (":" here, ";" on Windows).
char path_list_separator();

// The name of the Java launcher in a runtime's bin folder ("java" here, "java.exe" on Windows).
std::string_view java_executable_name();

// The suffix of native libraries (".so" here, ".dll" on Windows).
std::string_view native_library_suffix();

// An environment variable; nothing when it is unset. The value is returned as the bytes the OS holds.
std::optional<std::string> env(const char* name);

// True when there is a desktop to open windows on (here: an X or Wayland display named in the environment).
bool desktop_available();

// The path of the running executable, when the OS can tell it. Once the file the process was started from
// has been renamed or replaced, the path no longer names the running program, and it is unknown.
std::optional<std::filesystem::path> executable_path();

// True when the file at the path is the very file this process runs (not merely a copy of it).
bool is_running_image(const std::filesystem::path& path);

// Ends the process at once with the exit code: no exit handlers, no destructors of static objects, no waiting
// for other threads (which may still be running).
[[noreturn]] void exit_now(int code);

// Which of the back end's launcher download addresses names a build for this system.
enum class LauncherBuild { Windows, Linux, MacOs };
LauncherBuild launcher_build();

// The extension that replaces the executable's for a downloaded candidate ("new" here, "new.exe" on Windows).
std::string_view update_candidate_extension();

// The id of this process.
long process_id();

}  // namespace qm::platform
