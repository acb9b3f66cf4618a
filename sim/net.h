// Control of the simulated network management functions. The domains and
// their controllers are laid out with the accounts (sim/security.h).
#pragma once

#include <cstddef>

namespace sim {

// Buffers from NetGetDCName not yet given back with NetApiBufferFree.
std::size_t liveNetBuffers();

}  // namespace sim
