// Control of the simulated COM task allocator, and the allocator as other
// simulated modules use it: blocks that count as task memory, taken and given
// back without a recorded call.
#pragma once

#include <cstddef>

namespace sim {
// Blocks from CoTaskMemAlloc not yet given back.
std::size_t liveTaskMemBlocks();
// CoTaskMemFree calls with a pointer that was no live task-memory block
// (a double free or a foreign pointer; on Windows, heap corruption).
std::size_t badTaskMemFrees();
}  // namespace sim

namespace sim::detail {
void* taskAlloc(std::size_t bytes);
// True when block was a live task-memory block (it is then freed).
bool taskFree(void* block);
}  // namespace sim::detail
