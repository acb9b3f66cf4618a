// The seam for the RPC runtime's identifiers: a fresh UUID and its text form.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <rpc.h>
#else

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID UUID;
typedef LONG RPC_STATUS;

#define RPC_S_OK 0
#define RPC_S_OUT_OF_MEMORY 14
#define RPC_S_INVALID_ARG 87
#define RPC_S_UUID_NO_ADDRESS 1739
#define RPC_S_UUID_LOCAL_ONLY 1824

#endif  // _WIN32

namespace win {

// UuidToStringW hands out the text (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, no
// braces) in memory of the RPC runtime that RpcStringFreeW gives back. Whether
// the free clears the caller's pointer is not documented (Wine leaves it):
// nothing may rely on it.
#ifdef _WIN32
inline RPC_STATUS UuidCreate(UUID* uuid) { return ::UuidCreate(uuid); }
inline RPC_STATUS UuidToStringW(const UUID* uuid, char16_t** text) {
    // Only read; some SDK headers declare the UUID without const.
    return ::UuidToStringW(const_cast<UUID*>(uuid), reinterpret_cast<RPC_WSTR*>(text));
}
inline RPC_STATUS RpcStringFreeW(char16_t** text) { return ::RpcStringFreeW(reinterpret_cast<RPC_WSTR*>(text)); }
#else
RPC_STATUS UuidCreate(UUID* uuid);
RPC_STATUS UuidToStringW(const UUID* uuid, char16_t** text);
RPC_STATUS RpcStringFreeW(char16_t** text);
#endif

}  // namespace win
