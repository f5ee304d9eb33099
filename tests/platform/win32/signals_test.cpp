// Termination requests and closed pipes on Windows: a console's Ctrl+C reaches the close handler, and a write to
// a pipe whose reader has gone is an error the launcher sees, not its end.
#include "platform/signals.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(BrokenPipe, AWriteToAClosedPipeFailsAndTheProgramGoesOn) {
    auto child = platform::ChildProcess::spawn(
        {.program = test::probe_program(), .args = {"broken-pipe"}, .capture_stdout = true, .capture_stderr = true});
    ASSERT_TRUE(child) << child.error();
    test::Watched probe(child->id());
    ASSERT_TRUE(probe.handle) << ::GetLastError();
    {
        auto out = child->take_stdout();
        ASSERT_EQ(test::first_line(out), "writing");
    }  // the only reading end is closed here
    const bool ended = test::ends_soon(probe.handle);
    if (!ended) child->kill();
    EXPECT_TRUE(ended) << "the probe's writes went on";
    auto err = child->take_stderr();
    platform::OutputPipe none;
    auto texts = platform::read_to_end(none, err);
    ASSERT_TRUE(texts) << texts.error();
    // ERROR_NO_DATA ("the pipe is being closed"), and the C runtime's flush reports a failure as well.
    EXPECT_EQ(texts->second, "write failed with " + std::to_string(ERROR_NO_DATA) + ", flush failed\n");
    EXPECT_EQ(child->wait(), (platform::ProcessExit{0, 0}));
}

// The probe with a console of its own, its output in a file. ChildProcess starts every child on our console
// (and its "process group" is a job object), so this one is started with CreateProcessW, in a job that ends it
// with this program however that ends.
struct ConsoleProbe {
    PROCESS_INFORMATION info{};
    DWORD error = 0;
    HANDLE job = nullptr;

    ConsoleProbe(const std::string& mode, const fs::path& output) {
        std::wstring line = L"\"" + test::probe_program().native() + L"\" " + test::wide(mode);
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE out = ::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = out;
        job = ::CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
        limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job) ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit);
        if (::CreateProcessW(test::probe_program().c_str(), line.data(), nullptr, nullptr, TRUE,
                             CREATE_NEW_CONSOLE | CREATE_SUSPENDED, nullptr, nullptr, &startup, &info)) {
            if (job) ::AssignProcessToJobObject(job, info.hProcess);
            ::ResumeThread(info.hThread);
        } else {
            error = ::GetLastError();
        }
        ::CloseHandle(out);
    }
    ConsoleProbe(const ConsoleProbe&) = delete;
    ConsoleProbe& operator=(const ConsoleProbe&) = delete;
    ~ConsoleProbe() {
        if (info.hProcess) {
            ::TerminateProcess(info.hProcess, 1);
            ::WaitForSingleObject(info.hProcess, 30000);
            ::CloseHandle(info.hProcess);
            ::CloseHandle(info.hThread);
        }
        if (job) ::CloseHandle(job);
    }
};

// Ctrl+C in the launcher's console window: the event reaches every program of that console, and the launcher
// closes through its handler. (A Ctrl+Break to one process group would be the sharper test, but Wine's
// GenerateConsoleCtrlEvent refuses Ctrl+Break.) The event is sent by a second probe that attaches to the
// console, so that this program's own console is left as it is.
TEST(TerminationSignals, ACtrlCOnTheConsoleReachesTheCloseHandler) {
    test::TempDir dir;
    ConsoleProbe probe("close-request", dir / "out");
    ASSERT_EQ(probe.error, 0u);
    ASSERT_TRUE(test::eventually([&] { return test::read_file(dir / "out") == "waiting\n"; }, 30s))
        << test::read_file(dir / "out");
    EXPECT_EQ(test::run(test::probe({"ctrl-c", std::to_string(probe.info.dwProcessId)}).args).out, "sent\n");
    ASSERT_TRUE(test::ends_soon(probe.info.hProcess)) << test::read_file(dir / "out");
    DWORD code = 0;
    ASSERT_TRUE(::GetExitCodeProcess(probe.info.hProcess, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(test::read_file(dir / "out"), "waiting\nclose requested\n");
}

}  // namespace
}  // namespace qm
