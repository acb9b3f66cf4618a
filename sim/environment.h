// Control of the simulated environment block and the C runtime's heap
// blocks handed out by the simulated environment functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "sim/core.h"

namespace sim {

void setEnv(const std::u16string& name, const std::u16string& value);
void unsetEnv(const std::u16string& name);

std::optional<std::u16string> envValue(const std::u16string& name);

// Blocks from _wdupenv_s not yet given back with free.
std::size_t liveCrtBlocks();

}  // namespace sim
