// Opening a web page or a folder on Windows. A web address goes to the shell's "open" verb (ShellExecuteExW),
// which hands it to the user's browser: this is what "cmd /C start" ends in, without a command interpreter
// that would read "&", "|", "%...%" or "^" in the address as parts of a command. A folder goes to "explorer"
// (the one of the Windows folder, never one found on PATH) as its only argument.
#include "platform/open_url.hpp"

#include <objbase.h>
#include <shellapi.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/win32/win32_support.hpp"

namespace qm::platform {

namespace {

namespace fs = std::filesystem;

fs::path explorer_program() {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT n = ::GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    folder.resize(n > 0 && n < MAX_PATH ? n : 0);
    if (folder.empty()) folder = L"C:\\Windows";
    return fs::path(folder) / L"explorer.exe";
}

}  // namespace

Result<Unit, std::string> open_url(std::string_view url) {
    const std::string lower = text::to_lower_ascii(url.substr(0, 8));
    const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    if (!web) return err(std::string("not a web address: ") + std::string(url));
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '"') return err(std::string("the address holds a space, a quote or a control character"));

    const std::wstring address = win32::widen(url);
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = address.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool opened = ::ShellExecuteExW(&info) != FALSE;
    const DWORD error = ::GetLastError();
    if (SUCCEEDED(com)) ::CoUninitialize();
    if (!opened) return err("the address could not be opened: " + win32::system_text(error));
    return ok();
}

Result<Unit, std::string> open_folder(const fs::path& folder) {
    std::error_code ec;
    if (!folder.is_absolute() || !fs::is_directory(folder, ec))
        return err("not an existing absolute folder: " + paths::to_utf8(folder));
    win32::StartPlan plan;
    plan.program = explorer_program();
    plan.args = {paths::to_utf8(folder.lexically_normal().make_preferred())};
    auto started = win32::start_process(plan);
    if (auto* failed = std::get_if<win32::StartError>(&started)) return err(failed->text);
    return ok();  // explorer opens its own window and is not waited for; our handles on it close here
}

}  // namespace qm::platform
