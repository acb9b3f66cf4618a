// Simulated COM task allocator; counts blocks so tests can see leaks.
#include "sim/com.h"

#include <cstdlib>
#include <set>

#include "sim/sim.h"
#include "win/com.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"CoTaskMemAlloc", "CoTaskMemFree"};

std::set<void*>& blocks() {
    static std::set<void*> live;
    return live;
}
std::size_t& badFrees() {
    static std::size_t count = 0;
    return count;
}
detail::ResetHook resetHook([] {
    for (void* p : blocks()) std::free(p);
    blocks().clear();
    badFrees() = 0;
});
}  // namespace

std::size_t liveTaskMemBlocks() { return blocks().size(); }
std::size_t badTaskMemFrees() { return badFrees(); }

namespace detail {

void* taskAlloc(std::size_t bytes) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (p) blocks().insert(p);
    return p;
}

bool taskFree(void* block) {
    if (!block || blocks().erase(block) == 0) return false;
    std::free(block);
    return true;
}

}  // namespace detail
}  // namespace sim

namespace win {

void* CoTaskMemAlloc(std::size_t bytes) {
    if (sim::detail::enter("CoTaskMemAlloc")) return nullptr;
    return sim::detail::taskAlloc(bytes);
}

void CoTaskMemFree(void* block) {
    sim::detail::enter("CoTaskMemFree");
    if (block && !sim::detail::taskFree(block)) ++sim::badFrees();
}

}  // namespace win
