#include "platform/platform.hpp"

#include "platform/win32/win32_support.hpp"

namespace qm::platform {

using win32::Handle;
using win32::narrow;
using win32::widen;

std::string_view platform_word() { return "windows"; }
char path_list_separator() { return ';'; }
std::string_view java_executable_name() { return "java.exe"; }
std::string_view native_library_suffix() { return ".dll"; }

std::optional<std::string> env(const char* name) {
    const std::wstring wide_name = widen(name);
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (n == 0) {
        // Unset, or set to the empty text (then the call succeeds with nothing to copy).
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
    value.resize(n);
    return narrow(value);
}

// Windows always has a desktop for a program started in a user's session.
bool desktop_available() { return true; }

namespace {

std::optional<std::wstring> module_file_name() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The volume and file index of a file, opened without following a link at the path.
std::optional<BY_HANDLE_FILE_INFORMATION> identity(const std::wstring& path) {
    Handle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return info;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The running image's identity, read as the program is loaded (before anything can rename its file): the
// module name stays the start-up path, so the identity is what tells the running file from a new one put there.
const std::optional<BY_HANDLE_FILE_INFORMATION> g_running_image = [] {
    auto name = module_file_name();
    return name ? identity(*name) : std::nullopt;
}();

const std::optional<BY_HANDLE_FILE_INFORMATION>& running_image() { return g_running_image; }

}  // namespace

std::optional<std::filesystem::path> executable_path() {
    const auto& image = running_image();
    auto name = module_file_name();
    if (!image || !name) return std::nullopt;
    // Once renamed aside, the file at the start-up path is another one (or none).
    auto now = identity(*name);
    if (!now || !same_file(*now, *image)) return std::nullopt;
    return std::filesystem::path(*name);
}

bool is_running_image(const std::filesystem::path& path) {
    const auto& image = running_image();
    auto other = identity(win32::wide_path(path));
    return image && other && same_file(*image, *other);
}

void exit_now(int code) {
    // Ends every thread at once, without the exit handlers that ExitProcess would still run in the DLLs.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    ::ExitProcess(static_cast<UINT>(code));
}

LauncherBuild launcher_build() { return LauncherBuild::Windows; }

std::string_view update_candidate_extension() { return "new.exe"; }

long process_id() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace qm::platform
