// Windows types and constants used by the installation helpers.
//
// On Windows they come from the platform headers. On the Linux host, where the
// simulated Windows runs the unit tests, they are declared here with the sizes
// and values that the public Windows documentation gives. Text is UTF-16
// (char16_t) on both sides; the Windows seam converts pointers at the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#else  // host: simulated Windows

// Fixed-width types pin the Windows sizes on the Linux host: DWORD and ULONG stay 32 bits and LONG
// stays a signed 32 bits, even though the host's own long is 64 bits.
typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef int BOOL;
// HRESULT is signed so that SUCCEEDED and FAILED can test the sign alone: any value with the high
// bit set is a failure.
typedef std::int32_t HRESULT;
typedef DWORD REGSAM;
typedef DWORD MSIHANDLE;
// These are pointer-wide, so a handle or pointer can round-trip through them unchanged.
typedef std::uintptr_t ULONG_PTR;
typedef std::intptr_t INT_PTR;

// Each handle type points to its own incomplete struct, so an HKEY cannot be passed where an HWND
// is expected without a cast. The pointers are never dereferenced.
struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void* HANDLE;
typedef void* LPVOID;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};

#define WINAPI
#define TRUE 1
#define FALSE 0

// Predefined registry keys.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000000))))
// Casting to LONG first makes 0x80000001 negative, and the widening to ULONG_PTR then sign-extends
// it. On a 64-bit host the key becomes 0xFFFFFFFF80000001 rather than 0x0000000080000001.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000001))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000002))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000003))))

// Registry access rights.
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
// These flags choose the 64-bit or the 32-bit registry view. They are ORed into the requested
// access.
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
// The composite rights are ORs of the flags above. KEY_READ 0x20019 is 0x20000 | 0x1 | 0x8 | 0x10.
// KEY_WRITE 0x20006 is 0x20000 | 0x2 | 0x4. KEY_ALL_ACCESS 0xF003F is STANDARD_RIGHTS_ALL without
// SYNCHRONIZE (0xF0000) plus all six key bits (0x3F).
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Registry value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Files, folders and shell special folders.
#define MAX_PATH 260
// A value of -1 makes every bit of the pointer set, so this is distinct from a null handle.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1)))
// This is 0xFFFFFFFF, the attribute result that signals failure.
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_OFFLINE 0x00001000
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    // Both names are fixed arrays. cFileName holds up to MAX_PATH UTF-16 units, including the
    // terminator.
    char16_t cFileName[MAX_PATH];
    char16_t cAlternateFileName[14];
};
// These folder ids sit in the low bits. The flags at 0x4000 and 0x8000 are ORed onto them, for
// example CSIDL_APPDATA | CSIDL_FLAG_CREATE = 0x801A.
#define CSIDL_PERSONAL 0x0005
#define CSIDL_DRIVES 0x0011
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROFILE 0x0028
#define CSIDL_PROGRAM_FILESX86 0x002A
#define CSIDL_PROGRAM_FILES_COMMON 0x002B
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1
// S_FALSE is non-negative, so SUCCEEDED accepts it even though it is not S_OK.
#define S_OK (static_cast<HRESULT>(0))
#define S_FALSE (static_cast<HRESULT>(1))
#define E_FAIL (static_cast<HRESULT>(0x80004005))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057))
#define FACILITY_WIN32 7
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// A code that is zero or already negative as an HRESULT passes unchanged. Any other code keeps its
// low 16 bits and gains facility 7 and the failure bit. For example, ERROR_ACCESS_DENIED (5) gives
// 0x80070005, and ERROR_INVALID_PARAMETER (87) gives 0x80070057, which is E_INVALIDARG.
inline HRESULT HRESULT_FROM_WIN32(unsigned long code) {
    return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                           : static_cast<HRESULT>((code & 0x0000FFFF) | (FACILITY_WIN32 << 16) |
                                                                  0x80000000);
}
// The codes are compared only by value, so their order in this list does not matter.
#define ERROR_NO_MORE_FILES 18L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_NAME 123L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L
#define ERROR_KEY_DELETED 1018L

// Win32 status codes.
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_INSTALL_FAILURE 1603L
#define ERROR_FUNCTION_NOT_CALLED 1626L
#define ERROR_FUNCTION_FAILED 1627L

// Windows Installer message types and record limits.
typedef LONG INSTALLMESSAGE;
// The message kind occupies the top byte, for example INFO = 0x04000000, which leaves the lower
// bits clear.
#define INSTALLMESSAGE_FATALEXIT 0x00000000L
#define INSTALLMESSAGE_ERROR 0x01000000L
#define INSTALLMESSAGE_WARNING 0x02000000L
#define INSTALLMESSAGE_USER 0x03000000L
#define INSTALLMESSAGE_INFO 0x04000000L
// Buttons of a message to the user, and the answers.
#ifndef MB_YESNO
#define MB_YESNO 0x00000004L
#endif
#ifndef IDYES
// These are the answers returned by a message shown with MB_YESNO buttons.
#define IDYES 6
#endif
#ifndef IDNO
#define IDNO 7
#endif

// Further status codes (guarded: other areas may name the same ones).
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_MOD_NOT_FOUND
// Each code is defined only if no other header has already defined it, which avoids a
// redefinition.
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127L
#endif
#ifndef ERROR_INVALID_HANDLE_STATE
#define ERROR_INVALID_HANDLE_STATE 1609L
#endif
#ifndef ERROR_BAD_QUERY_SYNTAX
#define ERROR_BAD_QUERY_SYNTAX 1615L
#endif
#ifndef ERROR_INVALID_FIELD
#define ERROR_INVALID_FIELD 1616L
#endif
#ifndef E_OUTOFMEMORY
// This equals HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY): 14 becomes 0x8007000E.
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000E))
#endif

#endif  // _WIN32
