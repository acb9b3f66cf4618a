// A custom action of the end-to-end tests for a stand-in product of their own:
// records how its package last ran, in
// HKEY_LOCAL_MACHINE\Software\VaultE2E\Runs\<ProductCode>: "Last" is "remove"
// (REMOVE=ALL), "repair" (REINSTALL set) or "install", and "Count" counts the runs.
#include "support/handles.h"
#include "support/installer_log.h"
#include "win/win.h"

extern "C" UINT WINAPI RecordRun(MSIHANDLE install) {
    WString productCode, remove, reinstall;
    gbGetProperty(install, u"ProductCode", productCode);
    gbGetProperty(install, u"REMOVE", remove);
    gbGetProperty(install, u"REINSTALL", reinstall);
    const char16_t* last = remove == WString(u"ALL") ? u"remove" : !reinstall.empty() ? u"repair" : u"install";

    RegKeyHandle key;
    const std::u16string path = u"Software\\VaultE2E\\Runs\\" + productCode.str();
    char16_t noClass[1] = {0};
    if (win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE,
                             KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        gvLogMessage(install, u"cannot create the record key", u"RecordRun", 1);
        return ERROR_SUCCESS;
    }
    DWORD count = 0, size = sizeof count;
    win::RegQueryValueExW(key.get(), u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size);
    ++count;
    win::RegSetValueExW(key.get(), u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    const std::u16string text(last);
    win::RegSetValueExW(key.get(), u"Last", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    gvLogMessage(install, last, u"RecordRun", 0);
    return ERROR_SUCCESS;
}
