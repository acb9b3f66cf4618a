#include "ptc_connector/find_installs.h"

#include "ptc_connector/creo.h"
#include "ptc_connector/hkey_holder.h"
#include "ptc_connector/reg_search.h"
#include "ptc_connector/wildfire.h"
#include "support/entry_guard.h"
#include "support/installer_log.h"
#include "support/product.h"
#include "support/wow64.h"
#include "win/win.h"

namespace {
constexpr const char16_t* kLabel = u"FindInstalls";
constexpr UINT kNothingFound = 3;
}  // namespace

static UINT findInstalls(MSIHANDLE install) {
    gvLogMessage(install, u"Finding installed software!", kLabel, 0);

    if (FindCreoInstall(install) != ERROR_SUCCESS) {
        const UINT wildfire = FindWildfireInstall(install);
        if (wildfire == kNothingFound) return ERROR_SUCCESS;
        if (wildfire != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
    }

    WString location32, location64;
    HkeyHolder product;
    if (product.Open(HKEY_LOCAL_MACHINE, kProductKey, KEY_READ) == ERROR_SUCCESS)
        FindRegValue(product.get(), u"Location", location32, false, 0);
    if (gbIsWow64()) {
        product.Close();
        if (product.Open(HKEY_LOCAL_MACHINE, kProductKey, KEY_READ | KEY_WOW64_64KEY) == ERROR_SUCCESS)
            FindRegValue(product.get(), u"Location", location64, false, 0);
    } else {
        location64 = location32;
    }

    const bool set32 = !location32.empty() &&
                       win::MsiSetPropertyW(install, u"ZUVO_INSTALL32", location32.c_str()) == ERROR_SUCCESS;
    const bool set64 = !location64.empty() &&
                       win::MsiSetPropertyW(install, u"ZUVO_INSTALL", location64.c_str()) == ERROR_SUCCESS;
    if (!set32 || !set64) gvLogMessage(install, u"No MARROWDALE VYX installation found!", kLabel, ERROR_INSTALL_FAILURE);
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI FindInstalls(MSIHANDLE install) { return guRunGuarded(install, kLabel, findInstalls); }
