// The local group of the vault system's web administrators.
#pragma once

#include <string>

#include "win/types.h"

// Custom action: makes sure that the group "<product name> Web Admins" exists
// on this computer, renaming a group of an earlier generation's name (members
// and comment kept) or creating an empty one. Answers 0 when the group is
// there or was made, else the status of the rename or the creation.
extern "C" UINT WINAPI CreateWebAdminGroup(MSIHANDLE install);

// The default value of the product key, from HKEY_LOCAL_MACHINE, else from
// HKEY_CURRENT_USER; `fallback` when neither holds a non-empty REG_SZ.
std::u16string GetProductName(const char16_t* fallback);

// Reads one REG_SZ value of at most 1024 bytes; out changes only when the answer is true.
bool ReadRegString(HKEY root, const char16_t* path, const char16_t* valueName, std::u16string& out);
