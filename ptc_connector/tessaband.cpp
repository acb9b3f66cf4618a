#include "ptc_connector/tessaband.h"

#include "support/entry_guard.h"
#include "support/installer_log.h"
#include "win/win.h"

// The upgrade code of the connector product family (a build setting).
#ifndef TESSABAND_UPGRADE_CODE
#error "TESSABAND_UPGRADE_CODE (the connector's upgrade code, a braced GUID) must be defined"
#endif

namespace {

struct LookupAnswer {
    UINT status;
    const char16_t* text;
};
const LookupAnswer kLookupAnswers[] = {
    {ERROR_SUCCESS, u"Tessaband was found"},
    {ERROR_NO_MORE_ITEMS, u"Tessaband product is not installed"},
    {ERROR_NOT_ENOUGH_MEMORY, u"MsiEnumRelatedProducts not enough memory"},
    {ERROR_INVALID_PARAMETER, u"MsiEnumRelatedProducts invalid parameter"},
    {ERROR_BAD_CONFIGURATION, u"MsiEnumRelatedProducts configuration is corrupt"},
};

// A braced GUID and its terminator.
constexpr DWORD kProductCodeChars = 39;

// Logs the entry point's first line and, when the product is installed, starts msiexec.exe for it.
UINT actOnTessaband(MSIHANDLE install, const char16_t* label, const char16_t* intro, const char16_t* switchBefore,
                    const char16_t* switchAfter) {
    gvLogMessage(install, intro, label, 0);
    std::u16string productCode;
    if (gbFindTessaband(install, productCode))
        gvRunInstallation(install, switchBefore + (u" " + productCode + u" ") + switchAfter);
    return ERROR_SUCCESS;
}

}  // namespace

bool gbFindTessaband(MSIHANDLE install, std::u16string& productCode) {
    char16_t buffer[kProductCodeChars] = {};
    const UINT status = win::MsiEnumRelatedProductsW(u"" TESSABAND_UPGRADE_CODE, 0, 0, buffer);
    const char16_t* text = u"MsiEnumRelatedProducts - Unknown error code";
    for (const auto& answer : kLookupAnswers)
        if (answer.status == status) text = answer.text;
    gvLogMessage(install, text, u"gbFindTessaband", 0);
    buffer[kProductCodeChars - 1] = 0;
    productCode = status == ERROR_SUCCESS ? buffer : u"";
    return !productCode.empty();
}

void gvRunInstallation(MSIHANDLE install, const std::u16string& parameters) {
    const char16_t* label = u"gvRunInstallation";
    gvLogMessage(install, (u"Command: msiexec.exe " + parameters).c_str(), label, 0);
    char16_t system[MAX_PATH] = {};
    const UINT chars = win::GetSystemDirectoryW(system, MAX_PATH);
    if (chars == 0 || chars >= MAX_PATH) {
        gvLogMessage(install, u"GetSystemDirectory failed", label, 0);
        return;
    }
    // By its full path: a bare name would let the shell take an msiexec.exe
    // from the current folder first.
    std::u16string program(system);
    if (program.back() != u'\\') program += u'\\';
    program += u"msiexec.exe";
    const HINSTANCE started =
        win::ShellExecuteW(nullptr, u"open", program.c_str(), parameters.c_str(), system, SW_SHOWNORMAL);
    gvLogMessage(install, reinterpret_cast<INT_PTR>(started) > 32 ? u"msiexec.exe succeeded!" : u"msiexec.exe failed!",
                 label, 0);
}

constexpr const char16_t* kUninstallLabel = u"UninstallTessaband";
constexpr const char16_t* kRepairLabel = u"RepairTessaband";

static UINT uninstallTessaband(MSIHANDLE install) {
    return actOnTessaband(install, kUninstallLabel, u"Uninstalling Tessaband...", u"/x", u"/qb");
}

extern "C" UINT WINAPI UninstallTessaband(MSIHANDLE install) {
    return guRunGuarded(install, kUninstallLabel, uninstallTessaband);
}

static UINT repairTessaband(MSIHANDLE install) {
    return actOnTessaband(install, kRepairLabel, u"Repairing Tessaband...", u"/fm", u"/qn");
}

extern "C" UINT WINAPI RepairTessaband(MSIHANDLE install) {
    return guRunGuarded(install, kRepairLabel, repairTessaband);
}
