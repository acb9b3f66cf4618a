// Control of the simulated RPC runtime's identifiers.
#pragma once

#include <cstddef>

#include "win/rpc.h"

namespace sim {

// What every later UuidCreate answers: `status` (RPC_S_OK, RPC_S_UUID_LOCAL_ONLY
// or RPC_S_UUID_NO_ADDRESS) with `uuid`. A fresh machine answers RPC_S_OK with
// a new random UUID each time; a failure is injected as a fault.
void setUuidAnswer(RPC_STATUS status, const UUID& uuid);

// Strings from UuidToStringW not yet given back with RpcStringFreeW.
std::size_t liveRpcStrings();

}  // namespace sim
