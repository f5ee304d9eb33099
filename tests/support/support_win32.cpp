// The test helpers on Windows. A child process of a test is put in a job object that this test program alone
// holds, with kill-on-close: however the test program ends, the system ends its children with it.
// The Linux peers (Options::peer) run on the Linux side of the machine, started by the peer host
// (tests/peers/peer_host.py, which scripts/test-windows runs on the port it names in QM_PEER_HOST): this
// program keeps one connection to it, and when that closes, however the program ends, the host ends them.
#include "support/support.hpp"

#include <winsock2.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "common/paths.hpp"

namespace qm::test {

namespace {

// Converts UTF-8 to UTF-16 in two passes: the first call only measures, the second fills a string
// of that size. The length is passed explicitly, so no terminating zero is counted. An empty input
// returns early because the system call rejects a length of 0.
std::wstring widen(std::string_view s) {
    if (s.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// A path built straight from a narrow string would be read in the system's code page, so UTF-8
// text goes through `widen` first.
fs::path utf8_path(const std::string& s) { return fs::path(widen(s)); }

HANDLE children_job() {
    // Made on first use and never closed here, so the handle closes when this program ends, which
    // triggers the kill. With null attributes the handle is not inheritable; a child holding a
    // copy would keep the job open.
    static HANDLE job = [] {
        HANDLE j = ::CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
        limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (j) ::SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limit, sizeof limit);
        return j;
    }();
    return job;
}

// Adds one argument so that the usual Windows argument parsing gives back the same text. An empty
// argument must be quoted too, or it would vanish from the line.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them, so only then are they doubled, with
        // one more to escape the quote: a\"b has one backslash before its quote and gets 1 * 2 + 1
        // = 3.
        line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
}

SOCKET tcp_socket() {
    // Winsock must be started before a socket can be made. Starting it again is allowed and only
    // raises a count, so each caller may come here first.
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    return ::socket(AF_INET, SOCK_STREAM, 0);
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u_short>(port));
    return a;
}

// One request to the peer host and its answer, on the connection that this program keeps for its life.
nlohmann::json ask_peer_host(const nlohmann::json& request) {
    static std::mutex mutex;
    static SOCKET connection = INVALID_SOCKET;
    // Bytes received beyond the end of one answer, kept for the next call.
    static std::string pending;
    // Held from sending until the answer is read: answers carry no check of which request they
    // belong to, so two threads must not interleave theirs.
    std::lock_guard lock(mutex);
    if (connection == INVALID_SOCKET) {
        const char* port = std::getenv("QM_PEER_HOST");
        if (!port || !*port) throw std::runtime_error("QM_PEER_HOST is not set: Linux peers are started by scripts/test-windows");
        sockaddr_in a = loopback(std::atoi(port));
        SOCKET s = tcp_socket();
        if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error(std::string("cannot reach the peer host on port ") + port);
        // Stored only once connected, so a later call tries again after a failed attempt.
        connection = s;
    }
    const std::string line = request.dump() + "\n";
    // One send may take only part of the line, so the rest is sent from where it stopped.
    for (std::size_t sent = 0; sent < line.size();) {
        const int n = ::send(connection, line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (n <= 0) throw std::runtime_error("the peer host went away");
        sent += static_cast<std::size_t>(n);
    }
    std::size_t end;
    // An answer ends at a newline and may arrive in several pieces.
    while ((end = pending.find('\n')) == std::string::npos) {
        char buffer[4096];
        const int n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) throw std::runtime_error("the peer host went away");
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    auto answer = nlohmann::json::parse(pending.substr(0, end));
    // The answer is taken out before its error is looked at, so that a refused request does not
    // leave its answer for the next one.
    pending.erase(0, end + 1);
    if (answer.contains("error")) throw std::runtime_error("peer host: " + answer["error"].get<std::string>());
    return answer;
}

HANDLE inheritable_file(const fs::path& p) {
    // TRUE makes the handle inheritable, which the child needs to write to it. The sharing flags
    // below let `out` and `err` read the file while the child still has it open.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

namespace {

// The accounts that an object's access list lets in (as SID strings).
std::vector<std::wstring> accounts_of(const fs::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    std::vector<std::wstring> accounts;
    // On failure the list holds a name that matches no account, so `users_alone` answers false.
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return {L"<unreadable>"};
    // An object without an access list has a null `dacl`, which gives an empty result here.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        wchar_t* text = nullptr;
        // The SID is stored inside the entry itself, starting at `SidStart`, so its address is
        // what the conversion takes.
        if (::ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text)) {
            accounts.emplace_back(text);
            ::LocalFree(text);
        }
    }
    ::LocalFree(descriptor);
    return accounts;
}

std::wstring my_account() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    // Receives a TOKEN_USER followed by the SID it points to. A SID takes at most 68 bytes, so
    // both fit.
    unsigned char buffer[256];
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    ::CloseHandle(token);
    wchar_t* text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::wstring s = text ? text : L"";
    ::LocalFree(text);
    return s;
}

}  // namespace

// Nobody but the user may open it. Windows shows exactly the list we set (the user alone); Wine keeps file
// access as Unix modes and shows the owner and the system account for an owner-only mode.
bool users_alone(const fs::path& path) {
    const auto accounts = accounts_of(path);
    // No entries means either no access list at all, which lets everyone in, or an empty one,
    // which lets in nobody; neither is the user alone.
    if (accounts.empty()) return false;
    for (const auto& a : accounts)
        if (a != my_account() && a != L"S-1-5-18") return false;
    return true;
}


bool process_ended(unsigned long id) {
    // A process that has ended can still be opened while someone holds a handle to it, so a
    // successful open proves nothing and the wait with zero time-out decides.
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!h) return true;
    const bool ended = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return ended;
}

void open_to_everyone(const fs::path& path) {
    // A file written afresh without an access list of its own is open as the folder's defaults allow.
    const std::string bytes = read_file(path);
    // Writing over the existing file would keep its access list, so it has to go first.
    fs::remove(path);
    write_file(path, bytes);
}

TempDir::TempDir() {
    std::random_device rd;
    auto base = fs::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto p = base / ("qm-test-" + std::to_string(rd()) + std::to_string(::GetCurrentProcessId()));
        std::error_code ec;
        // False without an exception when the name is taken or the folder cannot be made; the next
        // round then tries another random name.
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

fs::path actual_of(const fs::path& golden) {
    const fs::path actual = fs::path(QM_BINARY_DIR) / "golden-actual" / golden.filename();
    fs::create_directories(actual.parent_path());
    return actual;
}

std::string peer_path(const fs::path& p) {
    // A path written the Linux way already (the source folder the build names, say) stays as it is.
    const std::wstring& w = p.native();
    // A single leading slash marks a Linux path: /src\tests gives /src/tests. Two leading slashes
    // start a network path, which goes on to the conversion like C:\src.
    if (!w.empty() && w[0] == L'/' && (w.size() == 1 || w[1] != L'/')) return paths::to_utf8(fs::path(p.generic_wstring()));
    using UnixName = char*(__cdecl*)(const wchar_t*);
    // Only Wine's kernel32 exports this function, so it is looked up while running, once, instead
    // of being linked.
    static const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name) throw std::runtime_error("Linux peers need Wine: this system has no Linux side");
    char* name = unix_name(fs::absolute(p).c_str());
    if (!name) throw std::runtime_error("no Linux path for " + paths::to_utf8(p));
    // Copied first, because the name lies on the process heap and is freed there below.
    std::string out(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return out;
}

// The process handle is kept in the pid slot (kernel handles fit in 32 bits).
Process::Process(Options o) {
    if (o.args.empty()) throw std::runtime_error("Process needs a program");
    if (o.peer) {
        nlohmann::json env = nlohmann::json::object();
        // A variable to be removed is sent as null, which keeps it apart from one set to an empty
        // string.
        for (const auto& [name, value] : o.env) env[name] = value ? nlohmann::json(*value) : nlohmann::json();
        // The peer's output goes to files in our own temporary folder, named by their Linux paths,
        // so `out` and `err` read them as for any other child.
        auto answer = ask_peer_host({{"op", "start"}, {"args", o.args}, {"env", env},
                                     {"cwd", o.cwd ? nlohmann::json(peer_path(*o.cwd)) : nlohmann::json()},
                                     {"out", peer_path(dir_.path() / "out")}, {"err", peer_path(dir_.path() / "err")}});
        pid_ = answer["id"].get<int>();
        peer_ = true;
        return;
    }
    std::wstring line;
    for (std::size_t i = 0; i < o.args.size(); ++i) {
        if (i) line += L' ';
        append_quoted(line, widen(o.args[i]));
    }
    // The child inherits our environment with these changes; ours is put back once it has started.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
    for (const auto& [name, value] : o.env) {
        const std::wstring wname = widen(name);
        // 32767 characters is the system's limit for a variable, its terminating zero included.
        wchar_t buffer[32767];
        const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), buffer, 32767);
        saved.emplace_back(wname, n > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND
                                      ? std::optional<std::wstring>(std::wstring(buffer, n))
                                      : std::nullopt);
        ::SetEnvironmentVariableW(wname.c_str(), value ? widen(*value).c_str() : nullptr);
    }
    HANDLE out = inheritable_file(dir_.path() / "out");
    HANDLE err = inheritable_file(dir_.path() / "err");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const fs::path program = utf8_path(o.args[0]);
    const fs::path cwd = o.cwd ? *o.cwd : fs::path();
    // An absolute program is named outright; otherwise null makes the system take the name from
    // the command line and search PATH. The child starts suspended so that it is in the job before
    // it runs, and whatever it starts then belongs to the job too.
    const BOOL created = ::CreateProcessW(program.is_absolute() ? program.c_str() : nullptr, line.data(), nullptr,
                                          nullptr, TRUE, CREATE_SUSPENDED, nullptr, o.cwd ? cwd.c_str() : nullptr,
                                          &si, &pi);
    // Read at once, since the calls that follow may overwrite it.
    const DWORD error = ::GetLastError();
    for (const auto& [name, value] : saved) ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    ::CloseHandle(out);
    ::CloseHandle(err);
    // Checked only after the environment is restored and the files are closed, so that a failed
    // start leaves neither behind.
    if (!created) throw std::runtime_error("cannot start " + o.args[0] + ": error " + std::to_string(error));
    ::AssignProcessToJobObject(children_job(), pi.hProcess);
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
    // `pid` therefore gives a handle for a Windows child, not an id that `process_ended` would
    // accept.
    pid_ = static_cast<int>(reinterpret_cast<std::intptr_t>(pi.hProcess));
}

Process::~Process() {
    if (peer_) {
        try {
            // A destructor must not throw, so a failed request is swallowed below.
            ask_peer_host({{"op", "forget"}, {"id", pid_}});
        } catch (const std::exception&) {
            // The host is gone, and the peer with it.
        }
        return;
    }
    if (running()) kill();
    // The child should have ended before `dir_`, destroyed after this body, removes the files it
    // writes to. This returns at once when the exit code is already known.
    wait(std::chrono::seconds(10));
    ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pid_)));
}

bool Process::running() {
    if (status_) return false;
    if (peer_) {
        auto answer = ask_peer_host({{"op", "poll"}, {"id", pid_}});
        // The exit code comes with the answer, so a peer's status is recorded here, while for a
        // Windows child only `wait` records it.
        if (!answer["running"].get<bool>()) status_ = answer["code"].get<int>();
        return !status_;
    }
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pid_)), 0) == WAIT_TIMEOUT;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    if (peer_) {
        // The host is polled, as there is no handle to wait on. On time-out `status_` is still
        // empty, which is the answer for that case.
        eventually([&] { return !running(); }, timeout);
        return status_;
    }
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pid_));
    if (::WaitForSingleObject(h, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(h, &code);
    // Codes above the int range turn negative: an access violation, 0xC0000005, reads as
    // -1073741819.
    status_ = static_cast<int>(code);
    return status_;
}

void Process::kill(int) {
    if (peer_) {
        if (!status_) ask_peer_host({{"op", "kill"}, {"id", pid_}});
        return;
    }
    // The signal number is ignored. 137 is 128 + 9, the code that a child killed by SIGKILL has on
    // Linux.
    if (!status_) ::TerminateProcess(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pid_)), 137);
}

std::string Process::out() const { return read_file(dir_.path() / "out"); }
std::string Process::err() const { return read_file(dir_.path() / "err"); }

bool Process::wait_for_output(const std::string& needle, std::chrono::milliseconds timeout, bool stderr_too) {
    // Each poll reads the files from the start, so text written before this call counts as well.
    // The child's end does not stop the polling.
    return eventually([&] { return out().find(needle) != std::string::npos ||
                                   (stderr_too && err().find(needle) != std::string::npos); },
                      timeout);
}

RunResult run(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    Process p({.args = args});
    auto code = p.wait(timeout);
    if (!code) {
        p.kill();
        // Lets the killed process end before its output is read. The code -1 then marks the
        // time-out.
        p.wait();
        return {-1, p.out(), p.err()};
    }
    return {*code, p.out(), p.err()};
}

int free_port() {
    // Port 0 lets the system choose a free port on bind; `getsockname` then writes the chosen one
    // into `a`.
    sockaddr_in a = loopback(0);
    SOCKET s = tcp_socket();
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::closesocket(s);
    return ntohs(a.sin_port);
}

}  // namespace qm::test
