// The seam for the shell's special folders reached through item identifier
// lists, and the shell allocator that frees those lists.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <shlobj.h>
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

#ifndef CSIDL_DRIVES
#define CSIDL_DRIVES 0x0011
#endif

#endif  // _WIN32

namespace win {

// SHGetSpecialFolderPathW is looked up at run time in Shell32.dll; this is its type.
// (The platform declares the path as wchar_t*, the same UTF-16 memory.)
typedef BOOL(WINAPI* SHGetSpecialFolderPathWFn)(HWND owner, char16_t* path, int folder, BOOL create);

#ifdef _WIN32
inline HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* list) {
    return ::SHGetSpecialFolderLocation(owner, folder, list);
}
inline BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, char16_t* path) { return ::SHGetPathFromIDListW(list, wc(path)); }
inline HRESULT SHGetMalloc(IMalloc** allocator) { return ::SHGetMalloc(allocator); }
#else
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* list);
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, char16_t* path);
HRESULT SHGetMalloc(IMalloc** allocator);
#endif

}  // namespace win
