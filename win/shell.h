// The seam for the shell: special folders (by path, or through item
// identifier lists freed with the shell allocator), path strings in MAX_PATH
// buffers, whole-tree registry deletion, and starting a file by a verb.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#else
// An item identifier list: opaque to the helpers, freed with the shell allocator.
struct ITEMIDLIST_ABSOLUTE;
typedef ITEMIDLIST_ABSOLUTE* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST_ABSOLUTE* PCIDLIST_ABSOLUTE;

// The shell's (COM task) allocator interface; the helpers use Free and Release.
struct IMalloc {
    virtual HRESULT QueryInterface(const void* iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* Alloc(std::size_t bytes) = 0;
    virtual void* Realloc(void* block, std::size_t bytes) = 0;
    virtual void Free(void* block) = 0;
    virtual std::size_t GetSize(void* block) = 0;
    virtual int DidAlloc(void* block) = 0;
    virtual void HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};

#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif
// ShellExecuteW answers a value above 32 when the file was started.
#ifndef SE_ERR_ACCESSDENIED
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
#endif
#endif

namespace win {

// SHGetSpecialFolderPathW is looked up at run time in Shell32.dll; this is its type.
// (The platform declares the path as wchar_t*, the same UTF-16 memory.)
typedef BOOL(WINAPI* SHGetSpecialFolderPathWFn)(HWND owner, char16_t* path, int folder, BOOL create);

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
inline HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* list) {
    return ::SHGetSpecialFolderLocation(owner, folder, list);
}
inline BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, char16_t* path) { return ::SHGetPathFromIDListW(list, wc(path)); }
inline HRESULT SHGetMalloc(IMalloc** allocator) { return ::SHGetMalloc(allocator); }
inline HINSTANCE ShellExecuteW(HWND owner, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                               const char16_t* folder, INT show) {
    return ::ShellExecuteW(owner, wc(verb), wc(file), wc(parameters), wc(folder), show);
}

#else

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, char16_t* path);
BOOL PathAppendW(char16_t* path, const char16_t* more);
char16_t* PathAddBackslashW(char16_t* path);
char16_t* PathRemoveBackslashW(char16_t* path);
BOOL PathRemoveFileSpecW(char16_t* path);
char16_t* PathFindFileNameW(char16_t* path);
LONG SHDeleteKeyW(HKEY key, const char16_t* subKey);
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* list);
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, char16_t* path);
HRESULT SHGetMalloc(IMalloc** allocator);
HINSTANCE ShellExecuteW(HWND owner, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                        const char16_t* folder, INT show);

#endif

}  // namespace win
