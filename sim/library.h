// Control of the simulated system libraries: which can be loaded and which
// functions they export. A fresh machine has kernel32.dll loaded, shell32.dll
// loadable, and every simulated export present.
#pragma once

#include <string>

namespace sim {

// `dll` (e.g. u"kernel32.dll") does not export `fn`, as on an older Windows.
void hideExport(const std::u16string& dll, const std::string& fn);
// LoadLibraryW of `dll` fails with ERROR_MOD_NOT_FOUND.
void refuseLibrary(const std::u16string& dll);

}  // namespace sim
