// The fatal-error path. C++ has no panics: a broken invariant calls `panic`, and an exception that nobody
// catches reaches the terminate handler. Once the hook is installed, both write "QuillMarsh Launcher PANIC: ..."
// to standard error, replace "launcher_panic.log" with it and append it to "launcher.log", then end the process.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace qm::entry {

// Installs the hook for the whole process (the terminate handler included). Call once, early in start-up.
void install_panic_hook();

// Ends the process for a broken invariant, reporting the message and the place it was raised.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// The text of a panic: "QuillMarsh Launcher PANIC: {}" with the description, and a line feed.
std::string panic_text(std::string_view description);

// Writes a panic's report as the hook does (standard error, the panic log, the end of the log file). Every
// failure is ignored; nothing is kept between calls.
void report_panic(std::string_view description);

}  // namespace qm::entry
