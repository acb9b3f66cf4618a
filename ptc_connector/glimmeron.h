// The folder of the viewer product, a separate product of the same maker.
#pragma once

#include "win/types.h"

// Custom action: sets GLIMMERON_EARLIER_INSTALL to the folder of the viewer's
// registered local server, else to the default folder below Program Files,
// with a trailing backslash. Answers 0, or 1603 when an exception escaped.
extern "C" UINT WINAPI UpdateGlimmeronInstallDir(MSIHANDLE install);
