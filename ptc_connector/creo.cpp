#include "ptc_connector/creo.h"

#include <climits>
#include <initializer_list>
#include <string>

#include "ptc_connector/hkey_holder.h"
#include "ptc_connector/reg_search.h"
#include "ptc_connector/report_error.h"
#include "support/wow64.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kLabel = u"FindInstalls";
const std::initializer_list<const char16_t*> kRoots = {u"SOFTWARE\\PTC\\PTC Creo Parametric",
                                                      u"SOFTWARE\\PTC\\Creo Parametric"};

struct ReleaseProperties {
    const char16_t* install;
    const char16_t* common;
};
// By major 1 to 3: the plain forms, then the "_64" forms.
constexpr ReleaseProperties kProperties[3][2] = {
    {{u"INSTALLED_CREO1", u"INSTALLED_CREO1_COMMON"}, {u"INSTALLED_CREO1_64", u"INSTALLED_CREO1_COMMON_64"}},
    {{u"INSTALLED_CREO2", u"INSTALLED_CREO2_COMMON"}, {u"INSTALLED_CREO2_64", u"INSTALLED_CREO2_COMMON_64"}},
    {{u"INSTALLED_CREO3", u"INSTALLED_CREO3_COMMON"}, {u"INSTALLED_CREO3_64", u"INSTALLED_CREO3_COMMON_64"}},
};

bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The decimal number at the start of `text` as wcstol reads it: white space
// skipped, an optional sign, digits up to the first other character; 0 without
// digits, the limits of the type when it does not fit.
int readNumber(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

CreoVersion ParseCreoVersion(const WString& name) {
    CreoVersion version;
    const std::u16string text = name.str();
    const std::size_t dot = text.find(u'.');
    if (dot == std::u16string::npos) {
        version.major = readNumber(text);
        return version;
    }
    if (dot > 0) version.major = readNumber(text.substr(0, dot));
    if (dot + 1 < text.size()) version.minor = readNumber(text.substr(dot + 1));
    return version;
}

UINT FindCreoInstall(MSIHANDLE install) {
    const bool wow64 = gbIsWow64();
    HkeyHolder root;
    const REGSAM view = OpenFirstRoot(root, kRoots);
    const bool root64 = view != 0;

    CreoVersion best;
    WString installFolder, commonFolder;
    if (root) {
        std::u16string name, first;
        for (DWORD index = 0; SubKeyName(root.get(), index, name); ++index) {
            const CreoVersion version = ParseCreoVersion(name);
            if (!(version > best)) continue;
            // The version key is read in the view of its root, like everything below it.
            HkeyHolder versionKey;
            if (versionKey.Open(root.get(), name.c_str(), KEY_READ | view) != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
            // Only a version key with subkeys counts; both values may come from anywhere below it.
            if (!SubKeyName(versionKey.get(), 0, first)) continue;
            WString foundInstall, foundCommon;
            FindRegValue(versionKey.get(), u"InstallDir", foundInstall, true, view);
            FindRegValue(versionKey.get(), u"CommonFilesLocation", foundCommon, true, view);
            if (!foundInstall.empty() && !foundCommon.empty()) {
                installFolder = foundInstall;
                commonFolder = foundCommon;
                best = version;
            }
        }
    }
    if (best.major <= 0) return ERROR_INSTALL_FAILURE;

    const bool forms64 = root64 || (best.major >= 2 && wow64);
    bool published = false;
    if (best.major <= 3) {
        const ReleaseProperties& names = kProperties[best.major - 1][forms64 ? 1 : 0];
        win::MsiSetPropertyW(install, names.install, installFolder.c_str());
        published = win::MsiSetPropertyW(install, names.common, commonFolder.c_str()) == ERROR_SUCCESS;
    }
    installFolder += u"\\";
    if (!published) return ERROR_INSTALL_FAILURE;

    if (win::MsiSetPropertyW(install, u"HIGHEST_CREODIR", installFolder.c_str()) == ERROR_SUCCESS) return ERROR_SUCCESS;
    ReportError(install, u"Failed to set Creo install path!", kLabel, ERROR_INSTALL_FAILURE);
    return ERROR_INSTALL_FAILURE;
}
