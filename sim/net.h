// Control of the simulated network management functions. The domains and
// their controllers are laid out with the accounts (sim/security.h); the local
// groups of this computer here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Buffers from NetGetDCName or NetLocalGroupGetInfo not yet given back with NetApiBufferFree.
std::size_t liveNetBuffers();

// A local group of this computer, as NetLocalGroup* calls see it.
struct LocalGroup {
    std::u16string name;
    std::u16string comment;
    std::vector<std::u16string> members;
};
// Adds a local group of this computer (a fresh machine has none besides the
// built-in aliases of sim/security.h, which count as taken names).
void addLocalGroup(const std::u16string& name, const std::u16string& comment = u"",
                   std::vector<std::u16string> members = {});
std::optional<LocalGroup> localGroup(const std::u16string& name);
// The names of the local groups added or made, in the order they were made.
std::vector<std::u16string> localGroupNames();
// NetLocalGroupAdd and NetLocalGroupSetInfo answer ERROR_ACCESS_DENIED, as to
// a user without administrator rights; looking groups up still works.
void denyLocalGroupChanges(bool denied);

}  // namespace sim
