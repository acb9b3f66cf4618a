// The C runtime's heap blocks handed out by the simulated environment functions.
#pragma once

#include <cstddef>

namespace sim {

// Blocks from _wdupenv_s not yet given back with free.
std::size_t liveCrtBlocks();

}  // namespace sim
