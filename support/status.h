// Status codes: the Win32 code inside an HRESULT.
#pragma once

#include "win/types.h"

// The Win32 code that an HRESULT of facility FACILITY_WIN32 carries; any other
// HRESULT is answered unchanged, as a code of its own.
inline DWORD win32CodeOf(HRESULT result) {
    const DWORD code = static_cast<DWORD>(result);
    return ((code >> 16) & 0x1FFF) == FACILITY_WIN32 ? (code & 0xFFFF) : code;
}
