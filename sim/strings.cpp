// Simulated Windows string comparison. lstrcmpiW compares by the user's locale
// without regard to case; the simulation folds the case of Latin letters and
// compares code units, which agrees with Windows on equality of such texts.
#include "sim/sim.h"
#include "win/strings.h"

namespace win {

int lstrcmpiW(const char16_t* a, const char16_t* b) {
    sim::detail::enter("lstrcmpiW", a);
    const std::u16string x = sim::detail::fold(a ? a : u"");
    const std::u16string y = sim::detail::fold(b ? b : u"");
    return x < y ? -1 : (x == y ? 0 : 1);
}

}  // namespace win
