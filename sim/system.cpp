// Simulated machine: bitness of Windows and of the process, the computer
// name, the thread's last error and kernel32's string comparison.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "sim/sim.h"
#include "win/win.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"GetComputerNameW", "lstrcmpiW"};


struct MachineState {
    bool windows64 = true;
    bool process32 = true;
};

MachineState& machine() {
    static MachineState st;
    return st;
}

detail::ResetHook resetHook([] { machine() = MachineState{}; });

}  // namespace

void setMachine(bool windows64, bool process32) {
    machine().windows64 = windows64;
    machine().process32 = windows64 && process32;
}
bool windows64() { return machine().windows64; }
bool process32() { return machine().process32; }

}  // namespace sim

namespace sim {
namespace {
struct ThreadState {
    DWORD lastError = 0;
    std::optional<std::u16string> computerName = std::u16string(u"TESTPC");
};
ThreadState& thread() {
    static ThreadState st;
    return st;
}
detail::ResetHook threadReset([] { thread() = ThreadState{}; });
}  // namespace

void setComputerName(std::optional<std::u16string> name) { thread().computerName = std::move(name); }
std::u16string computerName() { return thread().computerName.value_or(u"TESTPC"); }
void setLastError(DWORD code) { thread().lastError = code; }

}  // namespace sim

namespace win {

DWORD GetLastError() { return sim::thread().lastError; }
void SetLastError(DWORD code) { sim::thread().lastError = code; }

ProcessCache::ProcessCache(void (*clear)()) { sim::detail::ResetHook{clear}; }

BOOL GetComputerNameW(char16_t* buffer, DWORD* chars) {
    if (auto f = sim::detail::enter("GetComputerNameW")) {
        sim::setLastError(static_cast<DWORD>(*f));
        return FALSE;
    }
    if (!sim::thread().computerName || !chars) {
        sim::setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string& name = *sim::thread().computerName;
    if (!buffer || *chars <= name.size()) {
        // The size needed, terminator included.
        *chars = static_cast<DWORD>(name.size() + 1);
        sim::setLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *chars = static_cast<DWORD>(name.size());
    return TRUE;
}

int lstrcmpiW(const char16_t* a, const char16_t* b) {
    sim::detail::enter("lstrcmpiW", a);
    // A null string sorts before every other string.
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    std::u16string x = sim::detail::fold(a), y = sim::detail::fold(b);
    return x < y ? -1 : (x == y ? 0 : 1);
}

}  // namespace win

// The system folder.
namespace sim {
namespace {

const detail::SimulatedFunctions systemFolderSimulated{"GetSystemDirectoryW"};

std::u16string& systemFolder() {
    static std::u16string path = u"C:\\Windows\\system32";
    return path;
}

detail::ResetHook systemFolderReset([] { systemFolder() = u"C:\\Windows\\system32"; });

}  // namespace

void setSystemDirectory(const std::u16string& path) { systemFolder() = path; }

}  // namespace sim

namespace win {

UINT GetSystemDirectoryW(char16_t* buffer, UINT chars) {
    if (auto f = sim::detail::enter("GetSystemDirectoryW")) {
        SetLastError(static_cast<DWORD>(*f));
        return 0;
    }
    const std::u16string& path = sim::systemFolder();
    // Too small: the size needed, terminator included, and nothing written.
    if (buffer == nullptr || chars <= path.size()) return static_cast<UINT>(path.size() + 1);
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    return static_cast<UINT>(path.size());
}

}  // namespace win
