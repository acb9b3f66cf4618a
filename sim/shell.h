// Control of the shell's special folders, as SHGetFolderPathW answers them and
// as reached through the looked-up SHGetSpecialFolderPathW and through item
// identifier lists. Every road uses the folder paths chosen here and the
// simulated file system for whether a folder exists; the computer folder
// (CSIDL_DRIVES) has a list but no path.
#pragma once

#include <string>

#include "win/types.h"

namespace sim {

// SHGetFolderPathW for this folder id answers this path (whether the folder
// exists is up to the file system) or this failure.
void setFolderPath(int csidl, const std::u16string& path);
void setFolderResult(int csidl, HRESULT result);

// References to the shell allocator that SHGetMalloc handed out and that were not released.
int shellAllocatorRefs();

namespace detail {
// What SHGetFolderPathW knows of a folder id (flags ignored): S_OK with its
// path, or the failure it answers. Whether the folder exists is not asked.
HRESULT folderPath(int csidl, std::u16string& path);
// The simulated shell32 export that is looked up at run time.
BOOL simSHGetSpecialFolderPathW(HWND owner, char16_t* path, int folder, BOOL create);
}  // namespace detail

}  // namespace sim
