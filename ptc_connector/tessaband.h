// Repair and removal of the connector product, a Windows Installer product of
// its own, through msiexec.exe.
#pragma once

#include <string>

#include "win/types.h"

// Custom actions: start msiexec.exe to remove ("/x <code> /qb") or repair
// ("/fm <code> /qn") the installed connector product, without waiting for it.
// Both answer 0, or 1603 when an exception escaped.
extern "C" UINT WINAPI UninstallTessaband(MSIHANDLE install);
extern "C" UINT WINAPI RepairTessaband(MSIHANDLE install);

// The first installed product of the connector's upgrade code; productCode
// holds its code when the answer is true and is emptied otherwise.
bool gbFindTessaband(MSIHANDLE install, std::u16string& productCode);

// Starts the system folder's msiexec.exe with `parameters`, in the system folder.
void gvRunInstallation(MSIHANDLE install, const std::u16string& parameters);
