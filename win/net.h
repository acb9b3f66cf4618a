// The seam for network management: the domain controller of this computer's
// domain, and the local groups of this computer.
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
#ifndef NERR_GroupNotFound
#define NERR_GroupNotFound 2220
#endif
#ifndef NERR_GroupExists
#define NERR_GroupExists 2223
#endif
#ifndef NERR_UserExists
#define NERR_UserExists 2224
#endif
#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif
#ifndef ERROR_NO_SUCH_ALIAS
#define ERROR_NO_SUCH_ALIAS 1376L
#endif
#ifndef ERROR_ALIAS_EXISTS
#define ERROR_ALIAS_EXISTS 1379L
#endif

// A local group's name (level 0), and its name and comment (level 1).
struct LOCALGROUP_INFO_0 {
    char16_t* lgrpi0_name;
};
struct LOCALGROUP_INFO_1 {
    char16_t* lgrpi1_name;
    char16_t* lgrpi1_comment;
};

#endif  // _WIN32

namespace win {

#ifdef _WIN32
inline NET_API_STATUS NetGetDCName(const char16_t* serverName, const char16_t* domainName, BYTE** buffer) {
    return ::NetGetDCName(wc(serverName), wc(domainName), buffer);
}
inline NET_API_STATUS NetApiBufferFree(void* buffer) { return ::NetApiBufferFree(buffer); }
inline NET_API_STATUS NetLocalGroupGetInfo(const char16_t* serverName, const char16_t* groupName, DWORD level,
                                           BYTE** buffer) {
    return ::NetLocalGroupGetInfo(wc(serverName), wc(groupName), level, buffer);
}
inline NET_API_STATUS NetLocalGroupSetInfo(const char16_t* serverName, const char16_t* groupName, DWORD level,
                                           BYTE* buffer, DWORD* parameterError) {
    return ::NetLocalGroupSetInfo(wc(serverName), wc(groupName), level, buffer, parameterError);
}
inline NET_API_STATUS NetLocalGroupAdd(const char16_t* serverName, DWORD level, BYTE* buffer, DWORD* parameterError) {
    return ::NetLocalGroupAdd(wc(serverName), level, buffer, parameterError);
}
// The text of a name field of the network structures (the platform's wide-character pointer).
inline wchar_t* netText(char16_t* text) { return wc(text); }
inline char16_t* netText(wchar_t* text) { return uc(text); }
#else
NET_API_STATUS NetGetDCName(const char16_t* serverName, const char16_t* domainName, BYTE** buffer);
NET_API_STATUS NetApiBufferFree(void* buffer);
NET_API_STATUS NetLocalGroupGetInfo(const char16_t* serverName, const char16_t* groupName, DWORD level,
                                    BYTE** buffer);
NET_API_STATUS NetLocalGroupSetInfo(const char16_t* serverName, const char16_t* groupName, DWORD level, BYTE* buffer,
                                    DWORD* parameterError);
NET_API_STATUS NetLocalGroupAdd(const char16_t* serverName, DWORD level, BYTE* buffer, DWORD* parameterError);
inline char16_t* netText(char16_t* text) { return text; }
#endif

}  // namespace win
