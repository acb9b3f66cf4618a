// Pro/ENGINEER Wildfire detection: the newest installed release 3, 4 or 5.
#pragma once

#include "win/types.h"

// Finds the newest Wildfire release below the first Pro/ENGINEER root key that
// opens, or a Pro/ENGINEER start file on the PATH. A release 3, 4 or 5 is
// published in "INSTALLED_WF<n>" (or its "_64" form) and "HIGHEST_PROEDIR":
// 0. Nothing of release 3 or later: 3. A property that cannot be set: 1603,
// after the error was logged and shown to the user.
UINT FindWildfireInstall(MSIHANDLE install);
