// The add-in block of the CAD system's protk.dat registration files: written
// into every known CAD installation, and taken out again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "win/types.h"

extern "C" UINT WINAPI UpdateProtkDat(MSIHANDLE install);
extern "C" UINT WINAPI UninstallProtkDat(MSIHANDLE install);

// Cuts every add-in block out of one protk.dat and writes the rest back, in
// place. The file is rewritten only from its whole content; when the write
// fails part way, the log says so and the bytes read are written back.
// Answers how many blocks went, or nothing when the file was left as it is
// (the log says why): then any block of the add-in in it is still there.
std::optional<std::size_t> RemoveProtkBlocks(MSIHANDLE install, const std::u16string& path);
