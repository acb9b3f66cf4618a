// The package's COM class registrations as one list for the registry fix-up
// program.
#pragma once

#include "win/types.h"

// Custom action: sets the property "UpgradeRegVals" to the list built from the
// package's Class and File tables, each item "CLSID\<class id>\<context>|<short
// path of the server file>" followed by "*"; for the contexts LocalServer32 and
// LocalServer, whose value is a command line, a path with a blank stands in
// quotation marks. Answers 0, or the installer status of the step that failed.
extern "C" UINT WINAPI GetUpgradeRegValues(MSIHANDLE install);
