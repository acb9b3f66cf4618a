// Simulated COM task allocator; counts blocks so tests can see leaks.
#include <cstdlib>
#include <set>

#include "sim/sim.h"
#include "win/com.h"

namespace sim {
namespace {
std::set<void*>& blocks() {
    static std::set<void*> live;
    return live;
}
detail::ResetHook resetHook([] {
    for (void* p : blocks()) std::free(p);
    blocks().clear();
});
}  // namespace

std::size_t liveTaskMemBlocks() { return blocks().size(); }

}  // namespace sim

namespace win {

void* CoTaskMemAlloc(std::size_t bytes) {
    if (sim::detail::enter("CoTaskMemAlloc")) return nullptr;
    void* p = std::malloc(bytes ? bytes : 1);
    if (p) sim::blocks().insert(p);
    return p;
}

void CoTaskMemFree(void* block) {
    sim::detail::enter("CoTaskMemFree");
    if (!block) return;
    sim::blocks().erase(block);
    std::free(block);
}

}  // namespace win
