/*
 * Turns the launcher's UTF-8 strings, paths and handles into what the Win32 calls need, and turns
 * their failures into text, errno values or empty results. Starting a child brings most of it
 * together: start_process copies the standard handles, builds the command line through
 * command_line and widen, and reports a refusal through system_text and narrow. An environment
 * made by environment_block must be built first and stay alive during that call, since the plan
 * only points to it. The pipe, job and owner-only security helpers are independent of each other
 * and hand ownership back through objects that release it. The functions keep no state between
 * calls.
 */
#include "platform/win32/win32_support.hpp"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>

namespace qm::platform::win32 {

// The first call measures and the second fills exactly that many units. The length is passed
// explicitly, so no terminator is counted and a NUL inside the text is carried along. Empty input
// returns early because the system treats a length of zero as an error.
std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // Without MB_ERR_INVALID_CHARS the system puts U+FFFD for what is not UTF-8, which is what we want here.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Measures, then fills, as widen does; the two sizes differ, for example one UTF-16 unit for "é"
// becomes two bytes.
std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The system allocates the buffer, so it is freed with LocalFree once copied. A code without a
// message gives a numbered text instead, such as "system error 12345", so the result is never
// empty for a caller that tests for emptiness.
std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "system error " + std::to_string(code);
    return narrow(text);
}

namespace {

// The quoting of the C runtime's argument parser: backslashes are literal unless they come before a double
// quote, so those before a quote (and before the closing quote) are doubled and the quote escaped.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    // An empty argument must take the quoted path: written bare it would vanish and shift the
    // arguments after it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A backslash run is held back until the next character decides its meaning. For a\"b the
        // one backslash before the quote becomes 1 * 2 + 1 = 3, then the quote follows; in a\b it
        // stays single.
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

}  // namespace

std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::wstring line;
    // The program name is parsed by other rules (no backslash escapes): quotes around it are enough, and a
    // name cannot hold a double quote.
    line += L'"';
    line += wide_path(program);
    line += L'"';
    for (const auto& a : args) {
        line += L' ';
        append_quoted(line, widen(a));
    }
    return line;
}

std::wstring environment_block(const std::vector<std::string>& remove,
                               const std::vector<std::pair<std::string, std::string>>& set) {
    // Inherited entries are filtered first and the set ones added afterwards, so a name in both
    // lists ends up with its set value.
    std::vector<std::wstring> entries;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
            std::wstring_view entry(e);
            // Names of the drive folders ("=C:=C:\...") begin with "=": keep them as they are.
            const std::size_t eq = entry.find(L'=', 1);
            // The search for "=" starts at index 1, so "=C:=C:\work" has the name "=C:". An entry
            // without a further "=" counts as a name in full.
            const std::wstring_view name = entry.substr(0, eq);
            const bool removed = std::any_of(remove.begin(), remove.end(),
                                             [&](const std::string& r) { return same_name(widen(r), name); });
            const bool replaced = std::any_of(set.begin(), set.end(),
                                              [&](const auto& kv) { return same_name(widen(kv.first), name); });
            if (!removed && !replaced) entries.emplace_back(entry);
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : set) entries.push_back(widen(name) + L"=" + widen(value));
    // The system expects the block sorted by name, without letter case.
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.find(L'=', 1)), b.c_str(),
                                      static_cast<int>(b.find(L'=', 1)), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& e : entries) {
        block += e;
        block += L'\0';
    }
    // Each entry brings its own NUL and the block ends with one more; with no entries that would
    // leave a single NUL, so another is added to make the two that end an empty block.
    if (entries.empty()) block += L'\0';
    block += L'\0';
    return block;
}

// Each early return leaves valid_ false, so a half-built descriptor is never handed out. The
// attributes point to descriptor_, which points into acl_, so this object must stay alive and in
// place while they are used.
OwnerOnlySecurity::OwnerOnlySecurity(bool folder) {
    HANDLE token_handle = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token_handle)) return;
    Handle token(token_handle);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // The call above is expected to fail and only reports the size needed; zero means it told us
    // nothing.
    if (size == 0) return;
    user_.resize(size);
    if (!::GetTokenInformation(token.get(), TokenUser, user_.data(), size, &size)) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    // ACCESS_ALLOWED_ACE already contains the first four bytes of the SID, so this is slightly
    // roomy: for a 28-byte SID, 8 + 12 + 28 = 48 where 44 would do.
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
    acl_.resize(acl_size);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    const DWORD inherit = folder ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    if (!::InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, GENERIC_ALL, sid) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    valid_ = true;
}

bool OwnerOnlySecurity::apply(HANDLE object) {
    if (!valid_) return false;
    return ::SetKernelObjectSecurity(object, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                     &descriptor_) != FALSE;
}

// Several system codes share one errno, and unlisted ones become EIO. That includes 0, so call
// this only after a failure.
void set_errno_from(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: errno = EACCES; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
        case ERROR_DIRECTORY: errno = ENOTDIR; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        case ERROR_INVALID_NAME: errno = EINVAL; break;
        default: errno = EIO; break;
    }
}

namespace {

// An inheritable copy of a handle for a child (the original, ours, is left as it is).
Handle inheritable_copy(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return {};
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return {};
    return Handle(copy);
}

}  // namespace

std::variant<Started, StartError> start_process(const StartPlan& plan) {
    // The copies are closed on return, while the originals stay with the caller. A stream given
    // the same handle as another still gets a copy of its own.
    Handle in = inheritable_copy(plan.std_in);
    Handle out = inheritable_copy(plan.std_out);
    Handle err = inheritable_copy(plan.std_err);
    std::vector<HANDLE> inherited;
    for (const Handle* h : {&in, &out, &err})
        if (*h) inherited.push_back(h->get());

    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = in.get();
    info.StartupInfo.hStdOutput = out.get();
    info.StartupInfo.hStdError = err.get();

    // Only the standard handles are inherited: the log file, downloads in progress and the other children's
    // pipes must not reach a child that may outlive them (a browser, the game).
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    DWORD flags = plan.flags;
    bool have_list = false;
    if (!inherited.empty() && size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        // The attribute list keeps a pointer to this array rather than its contents, so
        // `inherited` must stay unchanged until the process is created and the list deleted.
        have_list = ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                                inherited.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
        if (have_list) {
            info.lpAttributeList = list;
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        } else {
            ::DeleteProcThreadAttributeList(list);
        }
    }
    // Without this flag the system would read the UTF-16 block as ANSI text.
    if (plan.environment) flags |= CREATE_UNICODE_ENVIRONMENT;

    // CreateProcessW may write into the command line, so it gets a modifiable string of its own.
    std::wstring line = command_line(plan.program, plan.args);
    PROCESS_INFORMATION pi{};
    const BOOL created = ::CreateProcessW(
        wide_path(plan.program).c_str(), line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags,
        plan.environment ? const_cast<wchar_t*>(plan.environment->c_str()) : nullptr,
        plan.cwd ? wide_path(*plan.cwd).c_str() : nullptr, &info.StartupInfo, &pi);
    // Read at once, since the cleanup on the next line may replace the last error.
    const DWORD error = ::GetLastError();
    if (have_list) ::DeleteProcThreadAttributeList(list);
    if (!created) return StartError{system_text(error)};
    return Started{Handle(pi.hProcess), Handle(pi.hThread), pi.dwProcessId};
}

// Neither end is inheritable as created; start_process makes the copy that the child gets. The
// reader sees the end of the data only after the caller has closed its own writing end too.
std::optional<ChildPipe> child_pipe() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0)) return std::nullopt;
    return ChildPipe{Handle(read), Handle(write)};
}

std::filesystem::path system_program(std::wstring_view file_name) {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT n = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // On success n is the length without the NUL; a buffer too small gives the required size
    // instead, and failure gives 0. Both of those empty the string and select the fixed folder
    // below.
    folder.resize(n > 0 && n < MAX_PATH ? n : 0);
    if (folder.empty()) folder = L"C:\\Windows\\System32";
    return std::filesystem::path(folder) / std::filesystem::path(std::wstring(file_name));
}

// The job handle is not inheritable, so a child cannot keep the job open after we end. The caller
// assigns the processes and must hold the handle for as long as they should run.
Handle kill_on_close_job() {
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return {};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limit, sizeof limit)) return {};
    return job;
}

}  // namespace qm::platform::win32
