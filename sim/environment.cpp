// Simulated environment block and its reads through the Windows API and the C runtime.
#include "sim/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "sim/sim.h"
#include "win/environment.h"
#include "win/system.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"GetEnvironmentVariableW", "_wdupenv_s"};

std::set<void*>& crtBlocks() {
    static std::set<void*> live;
    return live;
}
detail::ResetHook resetHook([] {
    for (void* p : crtBlocks()) std::free(p);
    crtBlocks().clear();
});

struct EnvState {
    // Keyed by the folded name: environment names are case-insensitive.
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> vars = defaults();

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

EnvState& envState() {
    static EnvState st;
    return st;
}
std::map<std::u16string, std::pair<std::u16string, std::u16string>>& vars() { return envState().vars; }
detail::ResetHook envReset([] { envState() = EnvState{}; });
}  // namespace

void setEnv(const std::u16string& name, const std::u16string& value) {
    vars()[detail::fold(name)] = {name, value};
}
void unsetEnv(const std::u16string& name) { vars().erase(detail::fold(name)); }

std::optional<std::u16string> envValue(const std::u16string& name) {
    auto it = vars().find(detail::fold(name));
    if (it == vars().end()) return std::nullopt;
    return it->second.second;
}

std::size_t liveCrtBlocks() { return crtBlocks().size(); }

}  // namespace sim

namespace win {

DWORD GetEnvironmentVariableW(const char16_t* name, char16_t* buffer, DWORD chars) {
    if (auto f = sim::detail::enter("GetEnvironmentVariableW", name)) {
        SetLastError(static_cast<DWORD>(*f));
        return 0;
    }
    auto value = name ? sim::envValue(name) : std::nullopt;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const DWORD needed = static_cast<DWORD>(value->size() + 1);
    if (!buffer || chars < needed) return needed;  // the size needed, terminator included
    std::memcpy(buffer, value->c_str(), needed * sizeof(char16_t));
    return needed - 1;
}

errno_t _wdupenv_s(char16_t** buffer, std::size_t* chars, const char16_t* name) {
    if (auto f = sim::detail::enter("_wdupenv_s", name)) return static_cast<errno_t>(*f);
    if (!buffer || !name) return EINVAL;
    *buffer = nullptr;
    if (chars) *chars = 0;
    auto value = sim::envValue(name);
    if (!value) return 0;
    const std::size_t needed = value->size() + 1;
    void* block = std::malloc(needed * sizeof(char16_t));
    if (!block) return ENOMEM;
    std::memcpy(block, value->c_str(), needed * sizeof(char16_t));
    sim::crtBlocks().insert(block);
    *buffer = static_cast<char16_t*>(block);
    if (chars) *chars = needed;
    return 0;
}

void free(void* block) {
    if (!block) return;
    if (sim::crtBlocks().erase(block)) std::free(block);
}

}  // namespace win
