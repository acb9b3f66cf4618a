// The archive server's settings and account lists in the machine registry.
#pragma once

// Writes the install folder ("SharedLocation", "Location"), "DefaultLanguage",
// "DefaultConnectType" (for "Win", "WinAuto" or "Qel") and the three account
// lists under the product key. True when every required write succeeded;
// values written before a failure stay.
bool WriteArchiveServerSettings(const char16_t* folder, const char16_t* language, const char16_t* canAttachTo,
                                const char16_t* canCreate, const char16_t* connectType, const char16_t* winUsers);

// Sorts the ";"-separated account names into "UsersList", "GroupsList" and
// "LocalGroupsList" of HKEY_LOCAL_MACHINE\<keyPath>. True when the key could be
// created or opened.
bool WriteAccountLists(const char16_t* keyPath, const char16_t* accountList);
