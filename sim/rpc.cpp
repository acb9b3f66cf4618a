// Simulated RPC runtime: new UUIDs and their text form in memory of the
// runtime's own.
#include "sim/rpc.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>

#include "sim/sim.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"UuidCreate", "UuidToStringW", "RpcStringFreeW"};

struct RpcState {
    std::optional<std::pair<RPC_STATUS, UUID>> answer;
    std::set<void*> strings;
};

RpcState& rpc() {
    static RpcState st;
    return st;
}

detail::ResetHook resetHook([] {
    for (void* p : rpc().strings) std::free(p);
    rpc() = RpcState{};
});

// A random (version 4) UUID.
UUID freshUuid() {
    static std::mt19937_64 generator{std::random_device{}()};
    UUID u{};
    const std::uint64_t high = generator(), low = generator();
    u.Data1 = static_cast<DWORD>(high >> 32);
    u.Data2 = static_cast<WORD>(high >> 16);
    u.Data3 = static_cast<WORD>((high & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) u.Data4[i] = static_cast<BYTE>(low >> (8 * i));
    u.Data4[0] = static_cast<BYTE>((u.Data4[0] & 0x3F) | 0x80);
    return u;
}

}  // namespace

void setUuidAnswer(RPC_STATUS status, const UUID& uuid) { rpc().answer = std::make_pair(status, uuid); }

std::size_t liveRpcStrings() { return rpc().strings.size(); }

}  // namespace sim

namespace win {

RPC_STATUS UuidCreate(UUID* uuid) {
    if (auto f = sim::detail::enter("UuidCreate")) return static_cast<RPC_STATUS>(*f);
    if (!uuid) return RPC_S_INVALID_ARG;
    if (sim::rpc().answer) {
        *uuid = sim::rpc().answer->second;
        return sim::rpc().answer->first;
    }
    *uuid = sim::freshUuid();
    return RPC_S_OK;
}

RPC_STATUS UuidToStringW(const UUID* uuid, char16_t** text) {
    if (auto f = sim::detail::enter("UuidToStringW")) return static_cast<RPC_STATUS>(*f);
    if (!uuid || !text) return RPC_S_INVALID_ARG;
    char narrow[37];
    std::snprintf(narrow, sizeof narrow, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(uuid->Data1), uuid->Data2, uuid->Data3, uuid->Data4[0], uuid->Data4[1],
                  uuid->Data4[2], uuid->Data4[3], uuid->Data4[4], uuid->Data4[5], uuid->Data4[6], uuid->Data4[7]);
    auto* out = static_cast<char16_t*>(std::malloc(sizeof narrow * sizeof(char16_t)));
    if (!out) return RPC_S_OUT_OF_MEMORY;
    for (std::size_t i = 0; i < sizeof narrow; ++i) out[i] = static_cast<char16_t>(narrow[i]);
    sim::rpc().strings.insert(out);
    *text = out;
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(char16_t** text) {
    if (auto f = sim::detail::enter("RpcStringFreeW")) return static_cast<RPC_STATUS>(*f);
    if (!text) return RPC_S_INVALID_ARG;
    if (*text == nullptr) return RPC_S_OK;
    // Only strings of the runtime's own can be given back; anything else
    // would corrupt its heap.
    if (sim::rpc().strings.erase(*text) == 0) return RPC_S_INVALID_ARG;
    // The caller's pointer is left as it was: clearing it is not documented.
    std::free(*text);
    return RPC_S_OK;
}

}  // namespace win
