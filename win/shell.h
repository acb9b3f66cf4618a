// The seam for the shell: special folders, path strings in MAX_PATH buffers,
// and whole-tree registry deletion.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <shlobj.h>
#include <shlwapi.h>
#endif

namespace win {

#ifdef _WIN32

inline HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, char16_t* path) {
    return ::SHGetFolderPathW(owner, folder, token, flags, wc(path));
}
inline BOOL PathAppendW(char16_t* path, const char16_t* more) { return ::PathAppendW(wc(path), wc(more)); }
inline char16_t* PathAddBackslashW(char16_t* path) { return uc(::PathAddBackslashW(wc(path))); }
inline char16_t* PathRemoveBackslashW(char16_t* path) { return uc(::PathRemoveBackslashW(wc(path))); }
inline BOOL PathRemoveFileSpecW(char16_t* path) { return ::PathRemoveFileSpecW(wc(path)); }
inline char16_t* PathFindFileNameW(char16_t* path) { return uc(::PathFindFileNameW(wc(path))); }
inline LONG SHDeleteKeyW(HKEY key, const char16_t* subKey) { return ::SHDeleteKeyW(key, wc(subKey)); }

#else

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, char16_t* path);
BOOL PathAppendW(char16_t* path, const char16_t* more);
char16_t* PathAddBackslashW(char16_t* path);
char16_t* PathRemoveBackslashW(char16_t* path);
BOOL PathRemoveFileSpecW(char16_t* path);
char16_t* PathFindFileNameW(char16_t* path);
LONG SHDeleteKeyW(HKEY key, const char16_t* subKey);

#endif

}  // namespace win
