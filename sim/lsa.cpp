// Simulated local security authority: the policy of the local computer, opened
// with access rights, and its private data store.
#include "sim/lsa.h"

#include <cstring>
#include <map>

#include "sim/sim.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"LsaOpenPolicy", "LsaStorePrivateData", "LsaClose",
                                           "LsaNtStatusToWinError"};

struct Policy {
    ACCESS_MASK access;
};

struct LsaState {
    std::map<std::u16string, std::u16string> secrets;
    bool mayCreateSecrets = true;
    std::map<std::uintptr_t, Policy> handles;
    std::uintptr_t nextHandle = 0x5000;
    std::vector<LsaStore> stores;
    std::vector<WipedBlock> wiped;
};

LsaState& lsa() {
    static LsaState st;
    return st;
}

detail::ResetHook resetHook([] { lsa() = LsaState{}; });

CountedString describe(const LSA_UNICODE_STRING& text) {
    CountedString c{text.Buffer, text.Length, text.MaximumLength, false};
    if (text.Buffer != nullptr && text.Length % 2 == 0 && text.Length + 2 <= text.MaximumLength)
        c.terminated = text.Buffer[text.Length / 2] == 0;
    return c;
}

// A counted string the LSA accepts: an even byte count within its maximum,
// and characters behind a non-empty count.
bool wellFormed(const LSA_UNICODE_STRING& text) {
    return text.Length % 2 == 0 && text.Length <= text.MaximumLength && (text.Length == 0 || text.Buffer != nullptr);
}

std::u16string chars(const LSA_UNICODE_STRING& text) {
    return text.Length == 0 ? std::u16string() : std::u16string(text.Buffer, text.Length / 2);
}

}  // namespace

std::optional<std::u16string> lsaSecret(const std::u16string& keyName) {
    auto it = lsa().secrets.find(keyName);
    if (it == lsa().secrets.end()) return std::nullopt;
    return it->second;
}
std::size_t lsaSecretCount() { return lsa().secrets.size(); }
void setMayCreateSecrets(bool granted) { lsa().mayCreateSecrets = granted; }
std::size_t openLsaHandles() { return lsa().handles.size(); }
const std::vector<LsaStore>& lsaStores() { return lsa().stores; }
const std::vector<WipedBlock>& wipedBlocks() { return lsa().wiped; }

}  // namespace sim

namespace win {

NTSTATUS LsaOpenPolicy(LSA_UNICODE_STRING* systemName, LSA_OBJECT_ATTRIBUTES* attributes, ACCESS_MASK access,
                       LSA_HANDLE* policy) {
    if (auto f = sim::detail::enter("LsaOpenPolicy")) return static_cast<NTSTATUS>(*f);
    if (attributes == nullptr || policy == nullptr) return STATUS_INVALID_PARAMETER;
    // Only the local computer: no name, or an empty one.
    if (systemName != nullptr && systemName->Length != 0) return STATUS_INVALID_PARAMETER;
    auto& st = sim::lsa();
    if ((access & POLICY_CREATE_SECRET) && !st.mayCreateSecrets) return STATUS_ACCESS_DENIED;
    const std::uintptr_t h = st.nextHandle;
    st.nextHandle += 4;
    st.handles[h] = sim::Policy{access};
    *policy = reinterpret_cast<LSA_HANDLE>(h);
    return STATUS_SUCCESS;
}

NTSTATUS LsaStorePrivateData(LSA_HANDLE policy, LSA_UNICODE_STRING* keyName, LSA_UNICODE_STRING* data) {
    auto& st = sim::lsa();
    const bool nameReadable = keyName != nullptr && sim::wellFormed(*keyName);
    const std::u16string name = nameReadable ? sim::chars(*keyName) : std::u16string();
    // What the call received is kept even when it then fails.
    if (keyName != nullptr && data != nullptr) st.stores.push_back({sim::describe(*keyName), sim::describe(*data)});
    if (auto f = sim::detail::enter("LsaStorePrivateData", name.c_str())) return static_cast<NTSTATUS>(*f);
    auto handle = st.handles.find(reinterpret_cast<std::uintptr_t>(policy));
    if (handle == st.handles.end()) return STATUS_INVALID_HANDLE;
    // A secret has a name.
    if (!nameReadable || name.empty()) return STATUS_INVALID_PARAMETER;
    auto secret = st.secrets.find(name);
    if (data == nullptr) {
        // No data: the secret and its key name go.
        if (secret == st.secrets.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
        st.secrets.erase(secret);
        return STATUS_SUCCESS;
    }
    if (!sim::wellFormed(*data)) return STATUS_INVALID_PARAMETER;
    // The first store under a name creates the secret.
    if (secret == st.secrets.end() && !(handle->second.access & POLICY_CREATE_SECRET)) return STATUS_ACCESS_DENIED;
    st.secrets[name] = sim::chars(*data);
    return STATUS_SUCCESS;
}

NTSTATUS LsaClose(LSA_HANDLE handle) {
    if (auto f = sim::detail::enter("LsaClose")) return static_cast<NTSTATUS>(*f);
    return sim::lsa().handles.erase(reinterpret_cast<std::uintptr_t>(handle)) ? STATUS_SUCCESS
                                                                              : STATUS_INVALID_HANDLE;
}

ULONG LsaNtStatusToWinError(NTSTATUS status) {
    if (auto f = sim::detail::enter("LsaNtStatusToWinError")) return static_cast<ULONG>(*f);
    switch (static_cast<std::uint32_t>(status)) {
        case 0x00000000: return ERROR_SUCCESS;
        case 0xC0000008: return ERROR_INVALID_HANDLE;
        case 0xC000000D: return ERROR_INVALID_PARAMETER;
        case 0xC0000017: return ERROR_NOT_ENOUGH_MEMORY;
        case 0xC0000022: return ERROR_ACCESS_DENIED;
        case 0xC0000034: return ERROR_FILE_NOT_FOUND;
        default: return 317;  // ERROR_MR_MID_NOT_FOUND: no Windows error for it
    }
}

void SecureZeroMemory(void* block, std::size_t bytes) {
    if (block != nullptr && bytes != 0) std::memset(block, 0, bytes);
    sim::lsa().wiped.push_back({block, bytes});
}

}  // namespace win
