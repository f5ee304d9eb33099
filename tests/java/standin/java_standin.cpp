// A stand-in for the launcher of a Java runtime ("java.exe", "javaw.exe"), for the tests on Windows, where no
// JVM runs. Copied into a runtime folder's "bin" it answers "-version" as a JDK does: the lines of the file
// "standin-<own name>.txt" beside it (e.g. "standin-javaw.txt"), else of "standin.txt", say what it prints
// and how it ends:
//     out <line>      a line on standard output          err <line>   a line on standard error
//     exit <code>     the exit code (default 0)            env <NAME>   "NAME=value" on standard output
//     hang            prints, then waits to be killed, with a child of its own that holds the same output;
//                     "<own id> <child id>" goes to the file "pids" beside it first
// Without such a file it prints `openjdk version "17.0.9" 2023-10-17` on standard error and exits with 0.
//
// Started otherwise (as the game), it prints to standard output one line per fact: "arg <argument>" for each
// argument, "cwd <working folder>", "env NAME=value" for each name of an "env" line or a --standin-env=NAME
// argument (nothing for an unset one), and "library <file>: <first line>" for each file of each folder
// of -Djava.library.path (";" between folders), sorted by name. Arguments of its own choose how it ends:
//     --standin-cp1251        a line in Windows-1251 bytes ("Привет, мир")
//     --standin-stderr=TEXT   a line on standard error
//     --standin-exit=N        exits with N (default 0)
//     --standin-wait          prints "waiting" and waits to be killed
// Every text is UTF-8; lines end with "\n".
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

using platform::win32::narrow;
using platform::win32::widen;

void line(std::FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

std::optional<std::string> env(const std::string& name) {
    std::vector<wchar_t> buffer(32767);
    ::SetLastError(0);
    DWORD n = ::GetEnvironmentVariableW(widen(name).c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return narrow(std::wstring_view(buffer.data(), n));
}

void print_env(const std::string& name) {
    if (auto value = env(name)) line(stdout, "env " + name + "=" + *value);
}

fs::path own_path() {
    std::vector<wchar_t> buffer(32768);
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return fs::path(std::wstring(buffer.data(), n));
}
fs::path own_folder() { return own_path().parent_path(); }

struct Config {
    bool found = false;
    std::vector<std::pair<bool, std::string>> lines;  // (on standard error, text)
    int exit = 0;
    bool hang = false;
    std::vector<std::string> env;
};

Config read_config() {
    Config c;
    const fs::path own = own_folder() / (L"standin-" + own_path().stem().native() + L".txt");
    std::ifstream in(fs::exists(own) ? own : own_folder() / L"standin.txt", std::ios::binary);
    c.found = in.is_open();
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        auto space = l.find(' ');
        std::string key = l.substr(0, space), value = space == std::string::npos ? "" : l.substr(space + 1);
        if (key == "out" || key == "err") c.lines.emplace_back(key == "err", value);
        else if (key == "exit") c.exit = std::atoi(value.c_str());
        else if (key == "hang") c.hang = true;
        else if (key == "env") c.env.push_back(value);
    }
    return c;
}

[[noreturn]] void wait_to_be_killed() {
    for (;;) ::Sleep(INFINITE);
}

// A child of ours that inherits our standard handles and waits: it holds the output pipes open as long as it
// lives.
DWORD start_waiting_child() {
    std::vector<wchar_t> self(32768);
    ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::wstring command = L"\"" + std::wstring(self.data()) + L"\" --standin-wait";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {si.hStdOutput, si.hStdError}) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 0;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return pi.dwProcessId;
}

int answer_version(const Config& c) {
    if (!c.found) line(stderr, "openjdk version \"17.0.9\" 2023-10-17");
    for (const auto& [to_err, text] : c.lines) line(to_err ? stderr : stdout, text);
    for (const auto& name : c.env) print_env(name);
    if (c.hang) {
        const DWORD child = start_waiting_child();
        std::ofstream(own_folder() / L"pids") << ::GetCurrentProcessId() << ' ' << child << '\n';
        wait_to_be_killed();
    }
    return c.exit;
}

std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(by, from)) != std::string::npos; from = at + 1) out.push_back(s.substr(from, at - from));
    out.push_back(s.substr(from));
    return out;
}

void print_libraries(const std::string& folders) {
    for (const auto& folder : split(folders, ';')) {
        if (folder.empty()) continue;
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::directory_iterator it(fs::path(widen(folder)), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::string first;
            std::getline(in, first);
            if (!first.empty() && first.back() == '\r') first.pop_back();
            line(stdout, "library " + narrow(file.filename().native()) + ": " + first);
        }
    }
}

int run_as_game(const std::vector<std::string>& args, const Config& c) {
    const std::string library_option = "-Djava.library.path=";
    std::optional<int> exit;
    bool wait = false;
    std::vector<std::string> names = c.env;
    for (const auto& a : args) line(stdout, "arg " + a);
    std::vector<wchar_t> cwd(32768);
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
    line(stdout, "cwd " + narrow(std::wstring_view(cwd.data(), n)));
    for (const auto& a : args) {
        if (a.rfind("--standin-env=", 0) == 0) names.push_back(a.substr(14));
        else if (a.rfind("--standin-exit=", 0) == 0) exit = std::atoi(a.c_str() + 15);
        else if (a == "--standin-wait") wait = true;
    }
    for (const auto& name : names) print_env(name);
    for (const auto& a : args)
        if (a.rfind(library_option, 0) == 0) print_libraries(a.substr(library_option.size()));
    for (const auto& a : args) {
        if (a == "--standin-cp1251") line(stdout, "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0");
        else if (a.rfind("--standin-stderr=", 0) == 0) line(stderr, a.substr(17));
    }
    if (wait) {
        line(stdout, "waiting");
        wait_to_be_killed();
    }
    return exit.value_or(0);
}

}  // namespace
}  // namespace qm

int main() {
    using namespace qm;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(narrow(argv[i]));
    ::LocalFree(argv);
    if (args.size() == 1 && args[0] == "--standin-wait") wait_to_be_killed();
    const Config config = read_config();
    if (!args.empty() && args[0] == "-version") return answer_version(config);
    return run_as_game(args, config);
}
