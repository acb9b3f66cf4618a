// Simulated environment-variable reads of the Windows API and the C runtime.
#include "sim/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "sim/sim.h"
#include "win/environment.h"
#include "win/system.h"

namespace sim {
namespace {
std::set<void*>& crtBlocks() {
    static std::set<void*> live;
    return live;
}
detail::ResetHook resetHook([] {
    for (void* p : crtBlocks()) std::free(p);
    crtBlocks().clear();
});
}  // namespace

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
