// The add-in block of the CAD system's protk.dat registration files: written
// into every known CAD installation, and taken out again.
#pragma once

#include <cstddef>
#include <string>

#include "win/types.h"

extern "C" UINT WINAPI UpdateProtkDat(MSIHANDLE install);
extern "C" UINT WINAPI UninstallProtkDat(MSIHANDLE install);

// Cuts every add-in block out of one protk.dat and writes the rest back, in
// place. The file is rewritten only from its whole content; when the write
// fails part way, the log says so and the bytes read are written back.
// Answers how many blocks went: none unless the rewrite was written.
std::size_t RemoveProtkBlocks(MSIHANDLE install, const std::u16string& path);
