// AutoCAD detection: which AutoCAD release the add-in is installed for.
#pragma once

#include "support/wstring.h"
#include "win/types.h"

extern "C" UINT WINAPI Orvasket(MSIHANDLE install);
extern "C" UINT WINAPI Orvasket64(MSIHANDLE install);

// Finds the first product entry of the release key `version` that has a release,
// a product name and a location.
bool LookupAcadProduct(const WString& version, WString& productKey, WString& release, WString& productName,
                       WString& location, WString& registryPath, bool view64);
