// Simulated OLE automation strings: the text follows a 4-byte length prefix
// (its size in bytes, terminator excluded) and ends with a terminator.
#include "sim/oleaut.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "sim/core.h"
#include "win/oleaut.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"SysAllocString", "SysFreeString"};

std::set<char16_t*>& live() {
    static std::set<char16_t*> strings;
    return strings;
}

detail::ResetHook resetHook([] {
    for (char16_t* text : live()) std::free(reinterpret_cast<BYTE*>(text) - sizeof(std::uint32_t));
    live().clear();
});

}  // namespace

std::size_t liveSysStrings() { return live().size(); }

}  // namespace sim

namespace win {

char16_t* SysAllocString(const char16_t* text) {
    if (sim::detail::enter("SysAllocString", text)) return nullptr;
    if (text == nullptr) return nullptr;
    const std::uint32_t bytes = static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text) * sizeof(char16_t));
    auto* block = static_cast<BYTE*>(std::malloc(sizeof bytes + bytes + sizeof(char16_t)));
    std::memcpy(block, &bytes, sizeof bytes);
    std::memcpy(block + sizeof bytes, text, bytes + sizeof(char16_t));
    auto* copy = reinterpret_cast<char16_t*>(block + sizeof bytes);
    sim::live().insert(copy);
    return copy;
}

void SysFreeString(char16_t* text) {
    if (sim::detail::enter("SysFreeString", text)) return;
    if (text == nullptr) return;
    if (sim::live().erase(text) == 0) return;  // not ours: the count of live strings shows the leak
    std::free(reinterpret_cast<BYTE*>(text) - sizeof(std::uint32_t));
}

UINT SysStringLen(char16_t* text) {
    if (text == nullptr) return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<BYTE*>(text) - sizeof bytes, sizeof bytes);
    return bytes / sizeof(char16_t);
}

}  // namespace win
