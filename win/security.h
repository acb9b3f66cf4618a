// The seam for account names and security identifiers.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifndef _WIN32

typedef void* PSID;

enum SID_NAME_USE {
    SidTypeUser = 1,
    SidTypeGroup,
    SidTypeDomain,
    SidTypeAlias,
    SidTypeWellKnownGroup,
    SidTypeDeletedAccount,
    SidTypeInvalid,
    SidTypeUnknown,
    SidTypeComputer,
    SidTypeLabel,
    SidTypeLogonSession
};

#ifndef ERROR_NONE_MAPPED
#define ERROR_NONE_MAPPED 1332L
#endif
#ifndef RPC_S_SERVER_UNAVAILABLE
#define RPC_S_SERVER_UNAVAILABLE 1722L
#endif

#endif  // !_WIN32

namespace win {

#ifdef _WIN32
inline BOOL LookupAccountNameW(const char16_t* systemName, const char16_t* accountName, PSID sid, DWORD* sidBytes,
                               char16_t* referencedDomain, DWORD* domainChars, SID_NAME_USE* use) {
    return ::LookupAccountNameW(wc(systemName), wc(accountName), sid, sidBytes, wc(referencedDomain), domainChars,
                                use);
}
inline DWORD GetLengthSid(PSID sid) { return ::GetLengthSid(sid); }
inline BOOL CopySid(DWORD destinationBytes, PSID destination, PSID source) {
    return ::CopySid(destinationBytes, destination, source);
}
#else
BOOL LookupAccountNameW(const char16_t* systemName, const char16_t* accountName, PSID sid, DWORD* sidBytes,
                        char16_t* referencedDomain, DWORD* domainChars, SID_NAME_USE* use);
DWORD GetLengthSid(PSID sid);
BOOL CopySid(DWORD destinationBytes, PSID destination, PSID source);
#endif

}  // namespace win
