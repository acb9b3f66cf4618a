// A watch on the memory that the process frees: while it is armed, every block
// given back through operator delete is searched for byte patterns at the
// moment it is freed (before the allocator may reuse or poison it). What the
// simulated platform frees of its own memory is left out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace freed_memory {

struct Pattern {
    std::string name;
    std::string bytes;
};

struct Finding {
    std::string pattern;
    std::size_t blockBytes;
};

// Starts watching for the patterns; forgets earlier findings.
void arm(const std::vector<Pattern>& patterns);
// Stops watching and answers the blocks freed meanwhile that held a pattern.
std::vector<Finding> disarm();

}  // namespace freed_memory
