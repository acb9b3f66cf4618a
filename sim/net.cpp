// Simulated network management: the domain controller of a domain, in a
// buffer of the network allocator.
#include "sim/net.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "sim/sim.h"
#include "sim/state/accounts.h"
#include "win/win.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"NetGetDCName", "NetApiBufferFree"};


std::set<void*>& netBuffers() {
    static std::set<void*> live;
    return live;
}

detail::ResetHook resetHook([] {
    for (void* p : netBuffers()) std::free(p);
    netBuffers().clear();
});

}  // namespace

std::size_t liveNetBuffers() { return netBuffers().size(); }

}  // namespace sim

namespace win {

NET_API_STATUS NetGetDCName(const char16_t* serverName, const char16_t* domainName, BYTE** buffer) {
    if (auto f = sim::detail::enter("NetGetDCName", domainName)) return static_cast<NET_API_STATUS>(*f);
    if (serverName && *serverName) return RPC_S_SERVER_UNAVAILABLE;
    auto controller = sim::detail::domainController(domainName);
    if (!controller) return NERR_DCNotFound;
    if (!buffer) return ERROR_INVALID_PARAMETER;
    const std::u16string name = u"\\\\" + *controller;
    void* block = std::malloc((name.size() + 1) * sizeof(char16_t));
    std::memcpy(block, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    sim::netBuffers().insert(block);
    *buffer = static_cast<BYTE*>(block);
    return NERR_Success;
}

NET_API_STATUS NetApiBufferFree(void* buffer) {
    if (auto f = sim::detail::enter("NetApiBufferFree")) return static_cast<NET_API_STATUS>(*f);
    if (buffer == nullptr) return NERR_Success;
    if (sim::netBuffers().erase(buffer) == 0) return ERROR_INVALID_PARAMETER;
    std::free(buffer);
    return NERR_Success;
}

}  // namespace win
