// Migration of an earlier product generation's registry trees and per-user
// folders to the current names.
#pragma once

#include "win/types.h"

// Custom action: both registry roots, then the local and the roaming
// application-data folder. Answers 0 or the status of the first failed step.
extern "C" UINT WINAPI UpgradeReg(MSIHANDLE install);

// Both key pairs under one root (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER).
LONG MigrateRegistryRoot(HKEY root);

// Deletes the last key of `path` below root: with its whole tree, or only when
// it has no subkeys. A missing key or parent is success.
LONG DeleteRegKey(HKEY root, const char16_t* path, bool wholeTree);

// Moves the folder `older` below a special folder to `current` below it.
// Answers a Win32 code, or an HRESULT of the folder lookup without one.
DWORD MoveAppDataFolder(int csidl, const char16_t* older, const char16_t* current);

// Moves every file and folder of source into target; a file that target
// already has keeps its content there and the source's copy is deleted.
DWORD MoveDirectoryTree(const char16_t* source, const char16_t* target);

// Creates every missing folder of an absolute path.
DWORD CreateDirectoryTree(const char16_t* path);
