// Control of the shell's special folders, as SHGetFolderPathW answers them and
// as reached through the looked-up SHGetSpecialFolderPathW and through item
// identifier lists. Every road uses the folder paths chosen here and the
// simulated file system for whether a folder exists; the computer folder
// (CSIDL_DRIVES) has a list but no path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win/shell.h"

namespace sim {

// SHGetFolderPathW for this folder id answers this path (whether the folder
// exists is up to the file system) or this failure.
void setFolderPath(int csidl, const std::u16string& path);
void setFolderResult(int csidl, HRESULT result);

// References to the shell allocator that SHGetMalloc handed out and that were not released.
int shellAllocatorRefs();

// One ShellExecuteW call as the simulated shell received it.
struct ShellExecution {
    std::u16string verb;        // empty for none
    std::u16string file;
    std::u16string parameters;  // empty for none
    std::u16string folder;      // empty for none
    INT show = 0;
};
// Makes ShellExecuteW answer what `answer` decides, starting nothing. Without
// it, "open" (or no verb) starts a program of sim/process.h with the command
// line "\"file\" parameters" and answers 42 without waiting for it (the program
// runs at once); a file that is missing answers SE_ERR_FNF (its folder missing:
// SE_ERR_PNF), another verb SE_ERR_NOASSOC. A relative file is looked for in
// the folder argument. A fault makes ShellExecuteW answer its status.
void setShellExecuteResult(std::function<INT_PTR(const ShellExecution&)> answer);

namespace detail {
// What SHGetFolderPathW knows of a folder id (flags ignored): S_OK with its
// path, or the failure it answers. Whether the folder exists is not asked.
HRESULT folderPath(int csidl, std::u16string& path);
// The simulated shell32 export that is looked up at run time.
BOOL simSHGetSpecialFolderPathW(HWND owner, char16_t* path, int folder, BOOL create);
}  // namespace detail

}  // namespace sim
