// Starting a program with a command line and waiting for its exit code.
#include <string>
#include <utility>
#include <vector>

#include "files_env.h"

namespace {

#ifdef _WIN32

using contract::besideThisProgram;

std::u16string recorder() { return win::uc(besideThisProgram(L"command_line_recorder.exe").c_str()); }

void willExitWith(DWORD code) {
    const std::string text = std::to_string(code);
    HANDLE h = ::CreateFileW((besideThisProgram(L"command_line_recorder.exe") + L".exitcode").c_str(), GENERIC_WRITE,
                             0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(h);
}

std::u16string recorded(const wchar_t* suffix) {
    const std::wstring file = besideThisProgram(L"command_line_recorder.exe") + suffix;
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

std::u16string receivedCommandLine() { return recorded(L".cmdline"); }
// What the program's windowed entry point received.
std::u16string receivedWinMainText() { return recorded(L".winmain"); }

// The arguments that the program's C runtime parsed from its command line.
std::vector<std::u16string> receivedArguments() {
    const std::wstring file = besideThisProgram(L"command_line_recorder.exe") + L".argv";
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {u"<nothing recorded>"};
    std::u16string text(4096, u'\0');
    DWORD got = 0;
    ::ReadFile(h, &text[0], static_cast<DWORD>(text.size() * 2), &got, nullptr);
    ::CloseHandle(h);
    ::DeleteFileW(file.c_str());
    text.resize(got / 2);
    std::vector<std::u16string> out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find(u'\0', start);
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}


#else

}  // namespace
#include "sim/process.h"
#include "sim/sim.h"
namespace {

const std::u16string kRecorder = u"C:\\Tests\\command_line_recorder.exe";
DWORD exitCode = 0;
std::u16string received, receivedWinMain;

std::u16string recorder() {
    sim::addProgram(kRecorder, [](const std::u16string& line) {
        received = line;
        receivedWinMain = sim::winMainCommandLine(line);
        return exitCode;
    });
    return kRecorder;
}
void willExitWith(DWORD code) { exitCode = code; }
std::u16string receivedCommandLine() { return std::exchange(received, u"<nothing recorded>"); }
std::u16string receivedWinMainText() { return std::exchange(receivedWinMain, u"<nothing recorded>"); }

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

class ProcessContract : public contract::FilesTest {};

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

#ifdef _WIN32
// Quoted by the documented rules (each value in double quotes; a double quote
// and the backslashes before it escaped; trailing backslashes doubled), every
// value comes back unchanged from the program's own C runtime parser.
TEST_F(ProcessContract, QuotedValuesComeBackThroughTheRuntimeParser) {
    const std::u16string program = recorder();
    const struct {
        std::u16string value, quoted;
    } cases[] = {
        {u"", u"\"\""},
        {u"a b", u"\"a b\""},
        {u"pa\"ss", u"\"pa\\\"ss\""},
        {u"\"", u"\"\\\"\""},
        {u"D:\\Data\\", u"\"D:\\Data\\\\\""},
        {u"a\\\"b", u"\"a\\\\\\\"b\""},
        {u"x\" /sqlpwd \"y", u"\"x\\\" /sqlpwd \\\"y\""},
        {u"\\\\srv\\s", u"\"\\\\srv\\s\""},
    };
    std::u16string line = u"\"" + program + u"\"";
    std::vector<std::u16string> expected{program};
    for (const auto& c : cases) {
        line += u" " + c.quoted;
        expected.push_back(c.value);
    }
    willExitWith(0);
    ASSERT_TRUE(start(program, line).started);
    EXPECT_EQ(receivedArguments(), expected);
    EXPECT_EQ(receivedCommandLine(), line);
}
#endif

// A windowed program's entry point gets its command line without the program
// name (up to the first blank or control character outside double quotes) and
// the blanks and control characters after it; the rest is left as it is.
TEST_F(ProcessContract, WindowedEntryPointGetsTheTextAfterTheProgramName) {
    const std::u16string program = recorder();
    const struct {
        std::u16string line, text;
    } cases[] = {
        {u"\"" + program + u"\" CLSID\\{A}\\InprocServer32|C:\\PROGRA~1\\a.dll*",
         u"CLSID\\{A}\\InprocServer32|C:\\PROGRA~1\\a.dll*"},
        {u"\"" + program + u"\" CLSID\\{A}\\LocalServer32|\"C:\\Program Files\\a.exe\"*CLSID\\{B}\\x|y*",
         u"CLSID\\{A}\\LocalServer32|\"C:\\Program Files\\a.exe\"*CLSID\\{B}\\x|y*"},
        {u"\"" + program + u"\"", u""},
        {u"\"" + program + u"\"   \t \"a|b*\" ", u"\"a|b*\" "},
        {u"\"" + program + u"\"a|b* c", u"c"},  // the name goes on to the first blank outside quotes
        {u"\"" + program + u"\" \x01\x1f a|b", u"a|b"},
        {program + u" a|b* c", u"a|b* c"},
        {program + u"\ta|b", u"a|b"},
    };
    willExitWith(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        ASSERT_TRUE(start(program, c.line).started);
        EXPECT_EQ(receivedWinMainText(), c.text);
        EXPECT_EQ(receivedCommandLine(), c.line);
    }
}

TEST_F(ProcessContract, WhatIsNoProgramIsNotStarted) {
    contract::writeFile(at(u"text.exe"), "no program, only text");
    const struct {
        std::u16string program;
        DWORD error;
    } cases[] = {
        {at(u"missing.exe"), ERROR_FILE_NOT_FOUND},
        {at(u"missing\\missing.exe"), ERROR_PATH_NOT_FOUND},
        {at(u"text.exe"), ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        Started r = start(c.program, u"\"" + c.program + u"\" /setup");
        SCOPED_TRACE(std::string(c.program.begin(), c.program.end()));
        EXPECT_FALSE(r.started);
        EXPECT_EQ(r.error, c.error);
    }
}
