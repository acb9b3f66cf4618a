// Database-server actions.
#pragma once

#include "win/types.h"

// Offers the local SQL Server instances as the rows of the combo box bound to DBS_SERVER.
extern "C" UINT WINAPI EnumerateInstances(MSIHANDLE install);

// Stores the password in "CustomActionData" as LSA private data under the key
// name kept in the product key's "MailService" value "Password" (deferred action).
extern "C" UINT WINAPI SetPassword(MSIHANDLE install);

// Carries the old scrambled password into DBS_PASSWORD, or on commit removes
// the old values.
extern "C" UINT WINAPI UpgradePassword(MSIHANDLE install);
