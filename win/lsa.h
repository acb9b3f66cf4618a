// The seam for the local security authority's private data store, and for
// wiping memory that held a secret before it is given back.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <ntsecapi.h>
#else

typedef LONG NTSTATUS;
typedef void* LSA_HANDLE;
typedef DWORD ACCESS_MASK;
typedef std::uint16_t USHORT;

// A counted UTF-16 string: lengths in bytes, without and with the terminator.
struct LSA_UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    char16_t* Buffer;
};
struct LSA_OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    LSA_UNICODE_STRING* ObjectName;
    ULONG Attributes;
    void* SecurityDescriptor;
    void* SecurityQualityOfService;
};

#define POLICY_VIEW_LOCAL_INFORMATION 0x00000001L
#define POLICY_CREATE_SECRET 0x00000020L

#endif  // _WIN32

// NTSTATUS codes that the LSA answers (the platform headers declare them only
// beside the Windows status header).
#ifndef STATUS_SUCCESS
#define STATUS_SUCCESS (static_cast<NTSTATUS>(0x00000000L))
#endif
#ifndef STATUS_INVALID_HANDLE
#define STATUS_INVALID_HANDLE (static_cast<NTSTATUS>(0xC0000008L))
#endif
#ifndef STATUS_INVALID_PARAMETER
#define STATUS_INVALID_PARAMETER (static_cast<NTSTATUS>(0xC000000DL))
#endif
#ifndef STATUS_ACCESS_DENIED
#define STATUS_ACCESS_DENIED (static_cast<NTSTATUS>(0xC0000022L))
#endif
#ifndef STATUS_OBJECT_NAME_NOT_FOUND
#define STATUS_OBJECT_NAME_NOT_FOUND (static_cast<NTSTATUS>(0xC0000034L))
#endif
#ifndef STATUS_NO_MEMORY
#define STATUS_NO_MEMORY (static_cast<NTSTATUS>(0xC0000017L))
#endif

namespace win {

#ifdef _WIN32
inline NTSTATUS LsaOpenPolicy(LSA_UNICODE_STRING* systemName, LSA_OBJECT_ATTRIBUTES* attributes, ACCESS_MASK access,
                              LSA_HANDLE* policy) {
    return ::LsaOpenPolicy(systemName, attributes, access, policy);
}
inline NTSTATUS LsaStorePrivateData(LSA_HANDLE policy, LSA_UNICODE_STRING* keyName, LSA_UNICODE_STRING* data) {
    return ::LsaStorePrivateData(policy, keyName, data);
}
inline NTSTATUS LsaClose(LSA_HANDLE handle) { return ::LsaClose(handle); }
inline ULONG LsaNtStatusToWinError(NTSTATUS status) { return ::LsaNtStatusToWinError(status); }
inline void SecureZeroMemory(void* block, std::size_t bytes) { ::RtlSecureZeroMemory(block, bytes); }
inline void setLsaBuffer(LSA_UNICODE_STRING& text, char16_t* chars) { text.Buffer = wc(chars); }
inline char16_t* lsaBuffer(const LSA_UNICODE_STRING& text) { return uc(text.Buffer); }
#else
NTSTATUS LsaOpenPolicy(LSA_UNICODE_STRING* systemName, LSA_OBJECT_ATTRIBUTES* attributes, ACCESS_MASK access,
                       LSA_HANDLE* policy);
NTSTATUS LsaStorePrivateData(LSA_HANDLE policy, LSA_UNICODE_STRING* keyName, LSA_UNICODE_STRING* data);
NTSTATUS LsaClose(LSA_HANDLE handle);
ULONG LsaNtStatusToWinError(NTSTATUS status);
// Zeroes the block in a way the compiler may not leave out.
void SecureZeroMemory(void* block, std::size_t bytes);
inline void setLsaBuffer(LSA_UNICODE_STRING& text, char16_t* chars) { text.Buffer = chars; }
inline char16_t* lsaBuffer(const LSA_UNICODE_STRING& text) { return text.Buffer; }
#endif

}  // namespace win
