#include "ptc_connector/hkey_holder.h"

#include "win/win.h"

LONG HkeyHolder::Open(HKEY parent, const char16_t* subKey, REGSAM access) {
    key.reset();
    HKEY opened = nullptr;
    const LONG status = win::RegOpenKeyExW(parent, subKey, 0, access, &opened);
    if (status == ERROR_SUCCESS) key.reset(opened);
    return status;
}
