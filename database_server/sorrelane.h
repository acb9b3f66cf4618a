// Database-server actions.
#pragma once

#include "win/types.h"

// Offers the local SQL Server instances as the rows of the combo box bound to DBS_SERVER.
extern "C" UINT WINAPI EnumerateInstances(MSIHANDLE install);
