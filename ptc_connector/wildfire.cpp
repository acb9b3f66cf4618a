#include "ptc_connector/wildfire.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "ptc_connector/hkey_holder.h"
#include "ptc_connector/reg_search.h"
#include "ptc_connector/report_error.h"
#include "support/installer_log.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kLabel = u"FindInstalls";
const std::initializer_list<const char16_t*> kRoots = {u"SOFTWARE\\PTC\\Pro/ENGINEER",
                                                      u"SOFTWARE\\PTC\\Pro/ENGINEER Student Edition",
                                                      u"SOFTWARE\\PTC\\Pro/ENGINEER Tryout Edition"};
// The start files looked for on the PATH; the position found, less one, is the version.
constexpr const char16_t* kStartFiles = u"proe2001.bat;proe.exe";
// The longest value an environment variable can have, terminator included.
constexpr DWORD kEnvironmentChars = 32767;

// By release 3 to 5: the plain form, then the "_64" form.
constexpr const char16_t* kProperties[3][2] = {
    {u"INSTALLED_WF3", u"INSTALLED_WF3_64"},
    {u"INSTALLED_WF4", u"INSTALLED_WF4_64"},
    {u"INSTALLED_WF5", u"INSTALLED_WF5_64"},
};

bool namesWildfire(std::u16string name) {
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
    return name.find(u"wildfire") != std::u16string::npos;
}

// The lowest of the digits 1 to 5 in the name; -1 without one.
int releaseDigit(const std::u16string& name) {
    for (char16_t digit = u'1'; digit <= u'5'; ++digit)
        if (name.find(digit) != std::u16string::npos) return digit - u'0';
    return -1;
}

WString pathVariable() {
    std::vector<char16_t> buffer(kEnvironmentChars, 0);
    const DWORD chars = win::GetEnvironmentVariableW(u"PATH", buffer.data(), kEnvironmentChars);
    if (chars == 0 || chars >= kEnvironmentChars) return WString();
    return std::u16string(buffer.data(), chars);
}

}  // namespace

UINT FindWildfireInstall(MSIHANDLE install) {
    HkeyHolder root;
    const REGSAM view = OpenFirstRoot(root, kRoots);
    const bool root64 = view != 0;

    int best = -1;
    WString bestFolder;
    if (root) {
        std::u16string name;
        for (DWORD index = 0; SubKeyName(root.get(), index, name); ++index) {
            WString installFolder;
            HkeyHolder subKey;
            if (subKey.Open(root.get(), name.c_str(), KEY_READ | view) != ERROR_SUCCESS) continue;
            FindRegValue(subKey.get(), u"InstallDir", installFolder, true, view);
            if (installFolder.empty() || !namesWildfire(name)) continue;
            const int version = releaseDigit(name);
            if (version > best) {
                best = version;
                bestFolder = installFolder;
            }
        }
    }

    if (best == -1) {
        gvLogMessage(install, u"Checking for proe2001.bat in PATH", kLabel, 0);
        WString found;
        const int position = FindFileInDirs(pathVariable(), kStartFiles, found);
        const std::size_t cut = found.str().rfind(u'\\');
        if (position != 0 && cut != std::u16string::npos) {
            best = position - 1;
            bestFolder = found.str().substr(0, cut);
        }
        gvLogMessage(install, u"Finished checking for proe2001.bat in PATH", kLabel, 0);
    }

    if (best < 3) {
        gvLogMessage(install, u"No Pro/ENGINEER installation found!", kLabel, 0);
        return 3;
    }

    const UINT versionSet = win::MsiSetPropertyW(install, kProperties[best - 3][root64 ? 1 : 0], bestFolder.c_str());
    bestFolder += u"\\";
    if (versionSet == ERROR_SUCCESS &&
        win::MsiSetPropertyW(install, u"HIGHEST_PROEDIR", bestFolder.c_str()) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    ReportError(install, u"Failed to set Pro/Engineer install path!", kLabel, ERROR_INSTALL_FAILURE);
    return ERROR_INSTALL_FAILURE;
}
