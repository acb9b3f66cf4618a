// Control of the simulated machine: bitness of Windows and of the process,
// the computer name and the thread's last error.
//
// A fresh machine (after reset()) is 64-bit Windows running the helpers as a
// 32-bit process, as the shipping 32-bit libraries normally run: without a view
// flag, HKEY_LOCAL_MACHINE\Software is the 32-bit view (Software\Wow6432Node).
#pragma once

#include <optional>
#include <string>

#include "sim/core.h"

namespace sim {

// 64-bit or 32-bit Windows, and whether the helpers run as a 32-bit process.
void setMachine(bool windows64, bool process32);
bool windows64();
bool process32();

// The computer name that GetComputerNameW answers ("TESTPC"); none makes it fail.
void setComputerName(std::optional<std::u16string> name);
// The name by which this computer's accounts know it (TESTPC while GetComputerNameW is made to fail).
std::u16string computerName();
// What GetLastError answers next.
void setLastError(DWORD code);

// The folder that GetSystemDirectoryW answers: C:\Windows\system32 on a
// fresh machine, for a 32-bit process too.
void setSystemDirectory(const std::u16string& path);

}  // namespace sim
