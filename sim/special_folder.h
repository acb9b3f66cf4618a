// Control of the shell's simulated special folders. A fresh machine knows the
// folders of the user "tester" (Documents, AppData\Roaming, AppData\Local),
// C:\ProgramData and the program-files folder of a 32-bit process, all
// existing, and the computer folder (CSIDL_DRIVES), which has no file-system
// path.
#pragma once

#include <optional>
#include <string>

#include "win/types.h"

namespace sim {

struct SpecialFolder {
    std::u16string path;  // empty: a virtual folder without a file-system path
    bool exists = true;
};

// Defines (or redefines) the folder of a CSIDL number.
void setSpecialFolder(int csidl, std::u16string path, bool exists);
// The folder of a CSIDL number, if the shell knows it.
std::optional<SpecialFolder> specialFolder(int csidl);
// References to the shell allocator that SHGetMalloc handed out and that were not released.
int shellAllocatorRefs();

namespace detail {
// The simulated shell32 export that is looked up at run time.
BOOL simSHGetSpecialFolderPathW(HWND owner, char16_t* path, int folder, BOOL create);
}  // namespace detail

}  // namespace sim
