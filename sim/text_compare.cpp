// Simulated string comparison of kernel32.
#include "sim/sim.h"
#include "win/win.h"

namespace win {

int lstrcmpiW(const char16_t* a, const char16_t* b) {
    sim::detail::enter("lstrcmpiW", a);
    // A null string sorts before every other string.
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    std::u16string x = sim::detail::fold(a), y = sim::detail::fold(b);
    return x < y ? -1 : (x == y ? 0 : 1);
}

}  // namespace win
