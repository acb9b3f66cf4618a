#include "autocad_detection/orvasket.h"

#include "support/entry_guard.h"
#include "support/installer_log.h"
#include "support/product.h"
#include "support/registry.h"
#include "support/registry_walk.h"
#include "win/win.h"

namespace {

constexpr DWORD kNameChars = 1024;

struct Variant {
    const char16_t* label;
    REGSAM access;
    bool view64;
    const char16_t* versionProperty;
    const char16_t* locationProperty;
    const char16_t* regKeyProperty;
    const char16_t* installedProperty;
};

constexpr Variant kVariant32{u"Orvasket",    KEY_READ,    false,          u"ACADVERSION",     u"ACADLOCATION",
                             u"ACADREGKEY",  u"ACADINSTALLED"};
constexpr Variant kVariant64{u"Orvasket64",      KEY_READ | KEY_WOW64_64KEY, true,
                             u"ACADVERSION64",   u"ACADLOCATION64",          u"ACADREGKEY64",
                             u"ACADINSTALLED64"};

// The subkeys of a release or product key: the count first, then each index;
// a name that cannot be read is skipped.
RegSubkeyNames subkeyNames(HKEY key) {
    return RegSubkeyNames(key, RegSubkeyNames::CountedSkippingFailures, kNameChars, true);
}

std::u16string format(const char16_t* pattern, std::initializer_list<WString> args) {
    std::u16string out;
    auto arg = args.begin();
    for (const char16_t* p = pattern; *p; ++p) {
        if (p[0] == u'%' && p[1] == u's' && arg != args.end()) {
            out += arg->str();
            ++arg;
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

UINT detect(MSIHANDLE install, const Variant& v) {
    WString version, location, registryPath, productName, release, productKey;
    bool found = false;

    Registry product;
    bool cached = product.OpenKey(HKEY_LOCAL_MACHINE, kProductKey, v.access, false) &&
                  product.OpenSubKey(u"Add-Ins\\AutoCAD", v.access, false) &&
                  product.GetString(u"ACADVERSION", version) && product.GetString(u"ACADLOCATION", location) &&
                  product.GetString(u"ACADREGKEY", registryPath);
    if (cached) {
        gvLogMessage(install,
                     format(u"An add-in is already installed for AutoCAD %s. Using cached information.", {version})
                         .c_str(),
                     v.label, 0);
        found = true;
    } else {
        UINT status = guGetProperty(install, u"ACADVERSION", version);

        Registry autocad;
        if (version.empty() && autocad.Open(u"Autodesk", u"AutoCAD", v.access, false)) {
            gvLogMessage(install, u"Enumerating installed AutoCAD versions...", v.label, status);
            std::u16string greatest = version.str();
            for (const std::u16string& name : subkeyNames(autocad.key))
                if (name.compare(greatest) > 0) greatest = name;
            version = greatest;
        }

        if (!version.empty() &&
            LookupAcadProduct(version, productKey, release, productName, location, registryPath, v.view64)) {
            gvLogMessage(install,
                         format(u"Product: %s, Version: %s, Release: %s, Location: %s",
                                {productName, version, release, location})
                             .c_str(),
                         v.label, 0);
            if (release.str() == u"R15.00") {
                gvLogMessage(install, u"NOTE: The add-in for AutoCAD 2000i must be installed manually.", v.label, 0);
            } else {
                gvLogMessage(install, u"Enabling installation of AutoCAD add-in...", v.label, 0);
                found = true;
            }
        } else {
            gvLogMessage(install, u"No supported version of AutoCAD found.", v.label, 0);
        }
    }

    if (found) {
        gbSetProperty(install, v.versionProperty, version.c_str());
        gbSetProperty(install, v.locationProperty, location.c_str());
        gbSetProperty(install, v.regKeyProperty, registryPath.c_str());
    }
    gbSetProperty(install, v.installedProperty, found ? u"1" : nullptr);
    return ERROR_SUCCESS;
}

}  // namespace

bool LookupAcadProduct(const WString& version, WString& productKey, WString& release, WString& productName,
                       WString& location, WString& registryPath, bool view64) {
    const REGSAM mask = KEY_READ | (view64 ? KEY_WOW64_64KEY : 0);
    Registry releaseKey;
    if (!releaseKey.Open(u"Autodesk", u"AutoCAD", mask, false) ||
        !releaseKey.OpenSubKey(version.c_str(), mask, false))
        return false;

    for (const std::u16string& name : subkeyNames(releaseKey.key)) {
        productKey = name;
        registryPath = format(u"SOFTWARE\\Autodesk\\AutoCAD\\%s\\%s", {version, WString(name)});
        Registry entry;
        if (entry.OpenKey(HKEY_LOCAL_MACHINE, registryPath.c_str(), mask, false) &&
            entry.GetString(u"Release", release) && entry.GetString(u"ProductName", productName) &&
            entry.GetString(u"AcadLocation", location))
            return true;
    }
    return false;
}

static UINT orvasket32(MSIHANDLE install) { return detect(install, kVariant32); }

extern "C" UINT WINAPI Orvasket(MSIHANDLE install) { return guRunGuarded(install, kVariant32.label, orvasket32); }

static UINT orvasket64(MSIHANDLE install) { return detect(install, kVariant64); }

extern "C" UINT WINAPI Orvasket64(MSIHANDLE install) { return guRunGuarded(install, kVariant64.label, orvasket64); }
