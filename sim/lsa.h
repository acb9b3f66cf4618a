// Control of the simulated local security authority: its private data store,
// the caller's right to create secrets, and the memory wiped through the seam.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "win/lsa.h"

namespace sim {

// The private data stored under a key name (names compare exactly), if any.
std::optional<std::u16string> lsaSecret(const std::u16string& keyName);
std::size_t lsaSecretCount();
// Whether the caller may create secrets: LsaOpenPolicy grants POLICY_CREATE_SECRET
// only then. A fresh machine's caller is an administrator and may.
void setMayCreateSecrets(bool granted);
// LSA policy handles not yet closed.
std::size_t openLsaHandles();

// The counted strings that each LsaStorePrivateData call received.
struct CountedString {
    const void* buffer = nullptr;
    USHORT length = 0;
    USHORT maximumLength = 0;
    bool terminated = false;  // a 0 character right after the Length bytes, inside MaximumLength
};
struct LsaStore {
    CountedString keyName, data;
};
const std::vector<LsaStore>& lsaStores();

// Every block zeroed with SecureZeroMemory, in order.
struct WipedBlock {
    const void* start;
    std::size_t bytes;
};
const std::vector<WipedBlock>& wipedBlocks();

}  // namespace sim
