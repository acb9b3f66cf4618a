// The seam for files and folders.
#pragma once

#include "win/types.h"
#include "win/text.h"

namespace win {

#ifdef _WIN32

inline HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* found) {
    return ::FindFirstFileW(wc(pattern), found);
}
inline BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found) { return ::FindNextFileW(search, found); }
inline BOOL FindClose(HANDLE search) { return ::FindClose(search); }
inline BOOL MoveFileW(const char16_t* from, const char16_t* to) { return ::MoveFileW(wc(from), wc(to)); }
inline BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL failIfExists) {
    return ::CopyFileW(wc(from), wc(to), failIfExists);
}
inline BOOL DeleteFileW(const char16_t* path) { return ::DeleteFileW(wc(path)); }
inline BOOL SetFileAttributesW(const char16_t* path, DWORD attributes) {
    return ::SetFileAttributesW(wc(path), attributes);
}
inline DWORD GetFileAttributesW(const char16_t* path) { return ::GetFileAttributesW(wc(path)); }
inline BOOL CreateDirectoryW(const char16_t* path, SECURITY_ATTRIBUTES* security) {
    return ::CreateDirectoryW(wc(path), security);
}
inline BOOL RemoveDirectoryW(const char16_t* path) { return ::RemoveDirectoryW(wc(path)); }
// The name of a found entry as UTF-16 text.
inline const char16_t* foundName(const WIN32_FIND_DATAW& found) { return uc(found.cFileName); }

#else

HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* found);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found);
BOOL FindClose(HANDLE search);
BOOL MoveFileW(const char16_t* from, const char16_t* to);
BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL failIfExists);
BOOL DeleteFileW(const char16_t* path);
BOOL SetFileAttributesW(const char16_t* path, DWORD attributes);
DWORD GetFileAttributesW(const char16_t* path);
BOOL CreateDirectoryW(const char16_t* path, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryW(const char16_t* path);
inline const char16_t* foundName(const WIN32_FIND_DATAW& found) { return found.cFileName; }

#endif

}  // namespace win
