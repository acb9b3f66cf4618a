// Upgrade of the local vault views of an earlier installation: the server port
// as a number, and a view identifier in each view folder's desktop.ini.
#pragma once

#include "support/wstring.h"
#include "win/rpc.h"
#include "win/types.h"

// Custom action: 0 when every view was upgraded or skipped, 1603 when a change
// failed and the user chose not to go on.
extern "C" UINT WINAPI Heliomark(MSIHANDLE install);

// The braced text form of a GUID: 38 characters, upper-case hexadecimal digits.
WString& FormatGuid(WString& out, const GUID& guid);
