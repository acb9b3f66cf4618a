// Control of the simulated OLE automation strings.
#pragma once

#include <cstddef>

namespace sim {

// Strings from SysAllocString not yet given back with SysFreeString.
std::size_t liveSysStrings();

}  // namespace sim
