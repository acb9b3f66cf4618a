// Archive-server setup: settings, account lists and the configuration wizard.
#pragma once

#include "win/types.h"

// Runs the configuration wizard of the installed product interactively.
extern "C" UINT WINAPI SetupArchiveServer(MSIHANDLE install);
// Writes the archive server's settings from "CustomActionData" and runs the wizard silently.
extern "C" UINT WINAPI SetupArchiveServerSilent(MSIHANDLE install);
