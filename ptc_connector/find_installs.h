// The installation detection entry point of the connector library.
#pragma once

#include "win/types.h"

// Publishes the installed Creo Parametric release or, failing that, the
// Pro/ENGINEER Wildfire release; when one was found, also the vault system's
// install folder from both registry views ("ZUVO_INSTALL32", "ZUVO_INSTALL").
extern "C" UINT WINAPI FindInstalls(MSIHANDLE install);
