// The add-in block of the CAD system's protk.dat registration files: written
// into every known CAD installation, and taken out again.
#pragma once

#include <string>

#include "win/types.h"

extern "C" UINT WINAPI UpdateProtkDat(MSIHANDLE install);
extern "C" UINT WINAPI UninstallProtkDat(MSIHANDLE install);

// Cuts every add-in block out of one protk.dat and writes the rest back. The
// file stays as it was unless its whole content was read and the new content
// was completely written.
void RemoveProtkBlocks(const std::u16string& path);
