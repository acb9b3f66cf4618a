// Control of the simulated file system.
//
// A fresh machine has drive C: with C:\Windows\System32, the program folders,
// C:\ProgramData and the user profile C:\Users\tester with its AppData\Local and
// AppData\Roaming folders, where SHGetFolderPathW finds them (sim/shell.h). Paths given
// here may be of any length (the MAX_PATH limit applies only to the API).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace sim {

// Creates the folder and every missing folder on the way.
void fsCreateFolder(const std::u16string& path);
// Creates or replaces a file (and the folders on the way) with the given bytes.
void fsWriteFile(const std::u16string& path, const std::string& content, DWORD attributes = FILE_ATTRIBUTE_ARCHIVE);
std::optional<std::string> fsReadFile(const std::u16string& path);
bool fsExists(const std::u16string& path);
bool fsIsFolder(const std::u16string& path);
// What GetFileAttributesW would answer, without its length limit.
std::optional<DWORD> fsAttributes(const std::u16string& path);
// The names in a folder, in the order the folder lists them.
std::vector<std::u16string> fsList(const std::u16string& folder);
// Gives a file a second name in another folder, with its own file name (a
// hard link): both names show the one file, its bytes and its attributes.
void fsHardLink(const std::u16string& file, const std::u16string& folder);
// The file is open in another program that lets others read it but not move
// or delete it: MoveFileW and DeleteFileW answer ERROR_SHARING_VIOLATION.
void fsLockFile(const std::u16string& path);

// Searches from FindFirstFileW not yet closed.
std::size_t openFindHandles();

}  // namespace sim
