// The seam for network management: the domain controller of this computer's domain.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <lm.h>
#else

typedef DWORD NET_API_STATUS;

#ifndef NERR_Success
#define NERR_Success 0
#endif
#ifndef NERR_DCNotFound
#define NERR_DCNotFound 2453
#endif

#endif  // _WIN32

namespace win {

#ifdef _WIN32
inline NET_API_STATUS NetGetDCName(const char16_t* serverName, const char16_t* domainName, BYTE** buffer) {
    return ::NetGetDCName(wc(serverName), wc(domainName), buffer);
}
inline NET_API_STATUS NetApiBufferFree(void* buffer) { return ::NetApiBufferFree(buffer); }
#else
NET_API_STATUS NetGetDCName(const char16_t* serverName, const char16_t* domainName, BYTE** buffer);
NET_API_STATUS NetApiBufferFree(void* buffer);
#endif

}  // namespace win
