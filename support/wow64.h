// Probes of the running process, each asked once and kept for the life of the library.
#pragma once

#include "support/wstring.h"
#include "win/types.h"

// True when the process runs as 32-bit code on 64-bit Windows.
bool gbIsWow64();

// The file-system path of the shell special folder `folder` (a CSIDL number),
// created first when `create` is set and the shell can do so. On FALSE, out is
// unchanged.
BOOL gbGetSpecialFolderPath(HWND owner, WString& out, int folder, BOOL create);
