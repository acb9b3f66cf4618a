#include "upgrade/vault_views.h"

#include <string>

#include "support/entry_guard.h"
#include "support/handles.h"
#include "support/installer_log.h"
#include "support/record_template.h"
#include "support/settings_light.h"
#include "win/crt.h"
#include "win/profile.h"
#include "win/rpc.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kLabel = u"Heliomark";

void appendHex(std::u16string& text, unsigned long value, int digits) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
}

// Asks whether the installation goes on after a view could not be upgraded;
// false only for the answer No.
bool goOn(MSIHANDLE install, const WString& view) {
    // The installer formats the text as a template: the name is shown exactly as it is.
    const std::u16string question =
        u"Could not upgrade vault: " + EscapeRecordTemplate(view.str()) + u"\nContinue installation anyway?";
    const MsiHandle record(win::MsiCreateRecord(0));
    int answer = 0;
    if (win::MsiRecordSetStringW(record.get(), 0, question.c_str()) == ERROR_SUCCESS)
        answer = win::MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_WARNING | MB_YESNO), record.get());
    return answer != IDNO;
}

// The server port from text to a number. A text whose leading number is no
// port (1 to 65535) is left as it is, with a log line. False when it was a
// port and could not be replaced; the failure is logged.
bool convertPort(MSIHANDLE install, Registry& vault, const WString& view) {
    DWORD type = REG_NONE;
    vault.lastError = win::RegQueryValueExW(vault.key, u"ServerPort", nullptr, &type, nullptr, nullptr);
    if (vault.lastError != ERROR_SUCCESS || type != REG_SZ) return true;

    gvLogMessage(install, u"Converting ServerPort value to DWORD...", kLabel, 0);
    WString text;
    if (vault.GetString(u"ServerPort", text)) {
        const LONG port = win::_wtol(text.c_str());
        if (port < 1 || port > 65535) {
            const std::u16string line = u"The ServerPort value of file vault view '" + view.str() +
                                        u"' holds no port number; it is left as it is.";
            gvLogMessage(install, line.c_str(), kLabel, 0);
            return true;
        }
        if (vault.SetDword(u"ServerPort", static_cast<DWORD>(port))) return true;
    }
    gvLogMessage(install, u"Could not correct the ServerPort registry value.", kLabel,
                 static_cast<DWORD>(vault.lastError));
    return false;
}

// A new view identifier for a folder without a readable one. False when it
// could not be written; the failure is logged.
bool writeViewId(MSIHANDLE install, const WString& root) {
    GUID scratch;
    if (gbReadIniGuid(root.c_str(), kViewIdentifier, scratch)) return true;

    gvLogMessage(install, u"Creating new View ID value...", kLabel, 0);
    const WString path = root + WString(u"\\desktop.ini");
    GUID id;
    if (win::UuidCreate(&id) != RPC_S_UUID_NO_ADDRESS) {
        WString text;
        if (win::WritePrivateProfileStringW(u"Vantrel", u"ViewID", FormatGuid(text, id).c_str(), path.c_str()))
            return true;
    }
    const std::u16string line = u"Could not write new ViewID value to '" + path.str() + u"'.";
    gvLogMessage(install, line.c_str(), kLabel, win::GetLastError());
    return false;
}

}  // namespace

WString& FormatGuid(WString& out, const GUID& guid) {
    std::u16string text = u"{";
    appendHex(text, guid.Data1, 8);
    text += u'-';
    appendHex(text, guid.Data2, 4);
    text += u'-';
    appendHex(text, guid.Data3, 4);
    text += u'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2) text += u'-';
        appendHex(text, guid.Data4[i], 2);
    }
    text += u'}';
    out = text;
    return out;
}

static UINT upgradeVaultViews(MSIHANDLE install) {
    SettingsLight settings;
    Lst<WString> views;
    if (!settings.GetLocalViews(views) || views.count == 0) {
        gvLogMessage(install, u"No local shared views found.", kLabel, 0);
        return ERROR_SUCCESS;
    }
    while (views.count != 0) {
        const WString view = views.RemoveHead();
        const std::u16string checking = u"Checking file vault view '" + view.str() + u"'...";
        gvLogMessage(install, checking.c_str(), kLabel, 0);

        Registry vault;
        WString root;
        if (!settings.OpenVaultKey(view.c_str(), vault, u"ShellRoot", false,
                                   SettingsLight::kRead | SettingsLight::kWrite | SettingsLight::kMachineOnly) ||
            !vault.GetString(u"ShellRoot", root))
            continue;
        // The port belongs to the vault key; without a view folder there is no
        // desktop.ini to look at ("\\desktop.ini" would name a file of the drive's root).
        if (!convertPort(install, vault, view) || (!root.empty() && !writeViewId(install, root))) {
            if (!goOn(install, view)) return ERROR_INSTALL_FAILURE;
        }
    }
    gvLogMessage(install, u"All done.", kLabel, 0);
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI Heliomark(MSIHANDLE install) { return guRunGuarded(install, kLabel, upgradeVaultViews); }
