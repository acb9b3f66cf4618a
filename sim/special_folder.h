// Control of the shell's special folders as reached through the looked-up
// SHGetSpecialFolderPathW and through item identifier lists. Both roads use
// the folder paths of SHGetFolderPathW (sim/files.h: setFolderPath,
// setFolderResult) and the simulated file system for whether a folder
// exists; the computer folder (CSIDL_DRIVES) has a list but no path.
#pragma once

#include "win/types.h"

namespace sim {

// References to the shell allocator that SHGetMalloc handed out and that were not released.
int shellAllocatorRefs();

namespace detail {
// The simulated shell32 export that is looked up at run time.
BOOL simSHGetSpecialFolderPathW(HWND owner, char16_t* path, int folder, BOOL create);
}  // namespace detail

}  // namespace sim
