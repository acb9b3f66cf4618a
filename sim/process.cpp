// Simulated program start, wait and exit code.
#include "sim/process.h"

#include <map>
#include <optional>

#include "sim/files.h"
#include "sim/sim.h"
#include "sim/state/process.h"
#include "win/system.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{
    "CreateProcessW", "WaitForSingleObject", "GetExitCodeProcess", "CloseHandle"
};


// `run` stands for the program's execution: it takes the command line and returns the exit code. A
// null `run` marks a program that exists but cannot start, and `startError` is the error
// CreateProcessW then sets.
struct Program {
    std::function<DWORD(const std::u16string&)> run;
    DWORD startError = 0;
};

// `run` is copied from the Program at start. The program runs only when WaitForSingleObject is
// called with INFINITE.
struct Process {
    std::function<DWORD(const std::u16string&)> run;
    std::u16string commandLine;
    std::optional<DWORD> exitCode;  // set once the process has ended
};

// Each started process gets two handles, one of them marked as a thread, and both index the same
// Process entry.
struct Handle {
    bool thread = false;
    std::size_t process = 0;  // index into processes
};

// Entries of `processes` are only appended until reset, so the index kept in a Handle stays valid
// after any CloseHandle.
struct ProcessState {
    std::map<std::u16string, Program> programs;  // by folded path
    std::vector<Launch> launches;
    std::vector<Process> processes;
    std::map<HANDLE, Handle> handles;
    std::uintptr_t nextHandle = 0x7000;
    DWORD nextId = 4000;
};

ProcessState& state() {
    static ProcessState st;
    return st;
}
// Reset clears programs, launches, processes and handles, and restarts handles at 0x7000 and ids
// at 4000.
detail::ResetHook resetHook([] { state() = ProcessState{}; });

HANDLE newHandle(Handle h) {
    auto& st = state();
    // Handles go up in steps of 4, so the first two are 0x7004 and 0x7008.
    st.nextHandle += 4;
    HANDLE handle = reinterpret_cast<HANDLE>(st.nextHandle);
    st.handles[handle] = h;
    return handle;
}

// The module named by a command line without an application name: its first
// token, quoted or up to the first blank.
std::u16string firstToken(const std::u16string& commandLine) {
    // For example, "\"C:\\A B\\x.exe\" -q" gives C:\A B\x.exe; with no closing quote, the rest of
    // the line is taken.
    if (!commandLine.empty() && commandLine[0] == u'"') {
        const std::size_t end = commandLine.find(u'"', 1);
        return commandLine.substr(1, end == std::u16string::npos ? std::u16string::npos : end - 1);
    }
    // Unquoted, the token ends at the first space or tab, so "C:\\x.exe /s" gives C:\x.exe; a line
    // without blanks is taken whole.
    return commandLine.substr(0, commandLine.find_first_of(u" \t"));
}

// The program that a start of `module` runs; none, with the error that
// CreateProcessW sets, when it cannot start.
const Program* startable(const std::u16string& module, DWORD& error) {
    if (!fsExists(module)) {
        // Relative names are not resolved: the simulated process has no current folder.
        const std::size_t slash = module.find_last_of(u'\\');
        // For example, a missing C:\Tools\a.exe gives ERROR_FILE_NOT_FOUND when C:\Tools exists.
        // Otherwise, or when the name has no backslash at all, it gives ERROR_PATH_NOT_FOUND.
        const bool folderThere = slash != std::u16string::npos && fsIsFolder(module.substr(0, slash + 1));
        error = folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    if (fsIsFolder(module)) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // The key is the same detail::fold of the path that addProgram stores, so a file that exists
    // but was never registered gives ERROR_BAD_EXE_FORMAT.
    auto it = state().programs.find(detail::fold(module));
    if (it == state().programs.end()) {
        error = ERROR_BAD_EXE_FORMAT;
        return nullptr;
    }
    if (!it->second.run) {
        error = it->second.startError;
        return nullptr;
    }
    return &it->second;
}

}  // namespace

// Unlike CreateProcessW, this runs the program at once and to its end, drops its exit code and
// makes no handles. The launch is recorded before the run, so a program started from inside `run`
// is listed after its starter.
DWORD detail::startWithoutWaiting(const std::u16string& module, const std::u16string& commandLine) {
    DWORD error = 0;
    const Program* program = startable(module, error);
    if (!program) return error;
    state().launches.push_back({module, commandLine});
    program->run(commandLine);
    return ERROR_SUCCESS;
}

void addProgram(const std::u16string& path, std::function<DWORD(const std::u16string&)> run) {
    // Writing the file lets the checks in startable pass; registering the same path again replaces
    // the earlier program.
    fsWriteFile(path, "MZ");
    state().programs[detail::fold(path)] = Program{std::move(run), 0};
}

void addUnstartableProgram(const std::u16string& path, DWORD error) {
    fsWriteFile(path, "MZ");
    state().programs[detail::fold(path)] = Program{nullptr, error};
}

const std::vector<Launch>& launches() { return state().launches; }

// Skips the program name: characters above a space belong to it, and so do blanks inside quotes.
// Then the blanks after it are skipped. For example, "\"C:\\My App\\a.exe\"  -x y" gives "-x y".
std::u16string winMainCommandLine(const std::u16string& commandLine) {
    std::size_t i = 0;
    bool quoted = false;
    for (; i < commandLine.size() && (commandLine[i] > u' ' || quoted); ++i)
        if (commandLine[i] == u'"') quoted = !quoted;
    while (i < commandLine.size() && commandLine[i] <= u' ') ++i;
    return commandLine.substr(i);
}

// Counts both kinds of handle, so each started process adds two until both are closed.
std::size_t openProcessHandles() { return state().handles.size(); }

}  // namespace sim

namespace win {

BOOL CreateProcessW(const char16_t* applicationName, char16_t* commandLine, SECURITY_ATTRIBUTES*,
                    SECURITY_ATTRIBUTES*, BOOL, DWORD, void*, const char16_t*, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation) {
    if (auto f = sim::detail::enter("CreateProcessW", applicationName ? applicationName : commandLine)) {
        SetLastError(static_cast<DWORD>(*f));
        return FALSE;
    }
    // `cb` must equal sizeof(STARTUPINFOW) exactly.
    if ((!applicationName && !commandLine) || !startupInfo || !processInformation ||
        startupInfo->cb != sizeof(STARTUPINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    sim::detail::AtWork own;  // its copies of the command line
    // When both are given, the process sees the command line, and the application name alone picks
    // the module.
    const std::u16string line = commandLine ? commandLine : applicationName;
    const std::u16string module = applicationName ? std::u16string(applicationName) : sim::firstToken(line);
    auto& st = sim::state();
    DWORD error = 0;
    const sim::Program* program = sim::startable(module, error);
    if (!program) {
        SetLastError(error);
        return FALSE;
    }
    st.launches.push_back({module, line});
    // The process is recorded with no exit code; the program does not run until it is waited for.
    st.processes.push_back({program->run, line, std::nullopt});
    const std::size_t index = st.processes.size() - 1;
    processInformation->hProcess = sim::newHandle({false, index});
    processInformation->hThread = sim::newHandle({true, index});
    // Process and thread ids are consecutive, so the first start gets 4000 and 4001.
    processInformation->dwProcessId = st.nextId++;
    processInformation->dwThreadId = st.nextId++;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (auto f = sim::detail::enter("WaitForSingleObject")) {
        SetLastError(static_cast<DWORD>(*f));
        return WAIT_FAILED;
    }
    auto& st = sim::state();
    auto it = st.handles.find(handle);
    if (it == st.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // A thread handle can be waited on as well as a process handle; both lead to the same process.
    auto& process = st.processes[it->second.process];
    if (!process.exitCode) {
        // The program runs to its end only for a caller that waits for it.
        if (milliseconds != INFINITE) return WAIT_TIMEOUT;
        sim::detail::AtWork own;  // the program's memory is its own process's
        process.exitCode = process.run(process.commandLine);
    }
    return WAIT_OBJECT_0;
}

BOOL GetExitCodeProcess(HANDLE handle, DWORD* exitCode) {
    if (auto f = sim::detail::enter("GetExitCodeProcess")) {
        SetLastError(static_cast<DWORD>(*f));
        return FALSE;
    }
    auto& st = sim::state();
    auto it = st.handles.find(handle);
    // Thread handles are refused, and so is a null `exitCode`, both with ERROR_INVALID_HANDLE.
    if (it == st.handles.end() || it->second.thread || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto& process = st.processes[it->second.process];
    *exitCode = process.exitCode ? *process.exitCode : static_cast<DWORD>(STILL_ACTIVE);
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    if (auto f = sim::detail::enter("CloseHandle")) {
        SetLastError(static_cast<DWORD>(*f));
        return FALSE;
    }
    // Only the handle is removed; the process entry and its exit code remain, so the process's
    // other handle still works.
    if (sim::state().handles.erase(handle) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // namespace win
