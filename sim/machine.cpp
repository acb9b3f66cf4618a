// Simulated machine: bitness of Windows and of the process, and the
// environment block with its %NAME% expansion.
#include <cstring>
#include <map>
#include <optional>

#include "sim/sim.h"
#include "win/win.h"

namespace sim {
namespace {

struct MachineState {
    bool windows64 = true;
    bool process32 = true;
    // Keyed by the folded name: environment names are case-insensitive.
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> env = defaults();

    static std::map<std::u16string, std::pair<std::u16string, std::u16string>> defaults() {
        std::map<std::u16string, std::pair<std::u16string, std::u16string>> e;
        auto put = [&](const std::u16string& n, const std::u16string& v) { e[detail::fold(n)] = {n, v}; };
        put(u"SystemRoot", u"C:\\Windows");
        put(u"windir", u"C:\\Windows");
        put(u"SystemDrive", u"C:");
        put(u"ProgramFiles", u"C:\\Program Files (x86)");
        put(u"ProgramW6432", u"C:\\Program Files");
        put(u"CommonProgramFiles", u"C:\\Program Files (x86)\\Common Files");
        put(u"ProgramData", u"C:\\ProgramData");
        put(u"USERPROFILE", u"C:\\Users\\tester");
        put(u"APPDATA", u"C:\\Users\\tester\\AppData\\Roaming");
        put(u"LOCALAPPDATA", u"C:\\Users\\tester\\AppData\\Local");
        put(u"TEMP", u"C:\\Users\\tester\\AppData\\Local\\Temp");
        put(u"TMP", u"C:\\Users\\tester\\AppData\\Local\\Temp");
        put(u"COMPUTERNAME", u"TESTPC");
        put(u"USERNAME", u"tester");
        put(u"USERDOMAIN", u"TESTPC");
        return e;
    }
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

void setEnv(const std::u16string& name, const std::u16string& value) {
    machine().env[detail::fold(name)] = {name, value};
}
void unsetEnv(const std::u16string& name) { machine().env.erase(detail::fold(name)); }

std::optional<std::u16string> envValue(const std::u16string& name) {
    auto it = machine().env.find(detail::fold(name));
    if (it == machine().env.end()) return std::nullopt;
    return it->second.second;
}

}  // namespace sim

namespace win {

DWORD ExpandEnvironmentStringsW(const char16_t* source, char16_t* target, DWORD targetChars) {
    if (auto f = sim::detail::enter("ExpandEnvironmentStringsW", source)) return 0;
    if (!source) return 0;
    std::u16string in(source), out;
    std::size_t i = 0;
    while (i < in.size()) {
        if (in[i] == u'%') {
            std::size_t end = in.find(u'%', i + 1);
            if (end != std::u16string::npos) {
                auto value = sim::envValue(in.substr(i + 1, end - i - 1));
                if (value && end > i + 1) {
                    out += *value;
                    i = end + 1;
                    continue;
                }
                // Unknown names stay as they are; the closing % may open the next name.
                out += in.substr(i, end - i);
                i = end;
                continue;
            }
        }
        out.push_back(in[i++]);
    }
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (target && targetChars >= needed) {
        std::memcpy(target, out.c_str(), needed * sizeof(char16_t));
    }
    return needed;
}

}  // namespace win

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

}  // namespace win
