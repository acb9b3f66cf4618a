// Starting a program with a command line and waiting for its exit code.
#include <string>
#include <utility>

#include "contract_env.h"

namespace {

#ifdef _WIN32

std::wstring besideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

std::u16string recorder() { return win::uc(besideThisProgram(L"command_line_recorder.exe").c_str()); }

void willExitWith(DWORD code) {
    const std::string text = std::to_string(code);
    HANDLE h = ::CreateFileW((besideThisProgram(L"command_line_recorder.exe") + L".exitcode").c_str(), GENERIC_WRITE,
                             0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(h);
}

std::u16string receivedCommandLine() {
    const std::wstring file = besideThisProgram(L"command_line_recorder.exe") + L".cmdline";
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return u"<nothing recorded>";
    std::u16string text(4096, u'\0');
    DWORD got = 0;
    ::ReadFile(h, &text[0], static_cast<DWORD>(text.size() * 2), &got, nullptr);
    ::CloseHandle(h);
    ::DeleteFileW(file.c_str());
    text.resize(got / 2);
    return text;
}

std::u16string missingProgram() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return win::uc((std::wstring(temp) + L"no-such-program-7f3a.exe").c_str());
}

#else

}  // namespace
#include "sim/process.h"
#include "sim/sim.h"
namespace {

const std::u16string kRecorder = u"C:\\Tests\\command_line_recorder.exe";
DWORD exitCode = 0;
std::u16string received;

std::u16string recorder() {
    sim::addProgram(kRecorder, [](const std::u16string& line) {
        received = line;
        return exitCode;
    });
    return kRecorder;
}
void willExitWith(DWORD code) { exitCode = code; }
std::u16string receivedCommandLine() { return std::exchange(received, u"<nothing recorded>"); }
std::u16string missingProgram() { return u"C:\\Users\\tester\\AppData\\Local\\Temp\\no-such-program-7f3a.exe"; }

#endif

struct Started {
    BOOL started = FALSE;
    DWORD error = 0;
    DWORD wait = 0;
    DWORD exitCode = 0;
};

Started start(const std::u16string& program, std::u16string commandLine) {
    Started r;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    win::SetLastError(0);
    r.started = win::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                    &startup, &info);
    if (!r.started) {
        r.error = win::GetLastError();
        return r;
    }
    r.wait = win::WaitForSingleObject(info.hProcess, INFINITE);
    EXPECT_TRUE(win::GetExitCodeProcess(info.hProcess, &r.exitCode));
    EXPECT_FALSE(win::GetExitCodeProcess(info.hThread, &r.exitCode)) << "a thread handle is no process handle";
    EXPECT_TRUE(win::CloseHandle(info.hThread));
    EXPECT_TRUE(win::CloseHandle(info.hProcess));
    win::SetLastError(0);
    EXPECT_FALSE(win::CloseHandle(info.hProcess)) << "a handle closes once";
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return r;
}

}  // namespace

class ProcessContract : public contract::Test {};

TEST_F(ProcessContract, ProgramReceivesTheExactCommandLineAndItsExitCodeComesBack) {
    const std::u16string program = recorder();
    struct Case {
        std::u16string arguments;
        DWORD code;
    };
    const Case cases[] = {
        {u" /setup", 0},
        {u" /data \"a b\" /adminpwd \"p\\\"w\\\\\" x", 1602},
        {u" /setupsilent", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        willExitWith(c.code);
        const std::u16string line = u"\"" + program + u"\"" + c.arguments;
        Started r = start(program, line);
        ASSERT_TRUE(r.started) << "error " << r.error;
        EXPECT_EQ(r.wait, static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(receivedCommandLine(), line);
    }
}

TEST_F(ProcessContract, MissingProgramIsNotStarted) {
    const std::u16string program = missingProgram();
    Started r = start(program, u"\"" + program + u"\" /setup");
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
