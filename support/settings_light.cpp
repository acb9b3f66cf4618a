/*
 * Answers SettingsLight's questions from the product registry keys, the shell's special folders
 * and the environment. GetMachineKey, openUserKey and openMachineView open their keys into members
 * on first need and hand back the open key afterwards. GetPath dispatches on an id: it reads
 * folder values through readFolder and, when a value is missing, builds the path from another id,
 * so id 8 calls 7, 12 calls 4 and 1, and 14 calls 13. OpenLocation maps a location number to a
 * parent key and subkey name; OpenVaultKey, GetShellRoot and GetLocalViews build on it, and
 * gbReadIniGuid parses an identifier from a folder's desktop.ini.
 */
#include "support/settings_light.h"

#include <string>
#include <vector>

#include "support/product.h"
#include "support/text.h"
#include "support/wow64.h"
#include "win/crt.h"
#include "win/profile.h"
#include "win/win.h"

// The help site's address (scheme and host), a build setting.
#ifndef HELP_SITE_ADDRESS
#define HELP_SITE_ADDRESS "https://help.marrowdale.com"
#endif

namespace {

// Read access plus the rights to set values and create subkeys, used for the user product key and
// the language keys.
constexpr REGSAM kReadWrite = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;  // 0x2001F
// GetLanguage answers this when no key or value gives a language, and helpFile falls back to the
// folder of this name.
constexpr const char16_t* kDefaultLanguage = u"GB";

// A stored "S" is not a language: a user value of "S" sends GetLanguage on to the machine value,
// and a machine value of "S" is replaced by the default.
bool isS(const WString& value) { return value == u"S" || value == u"s"; }

// An empty folder stays empty, so callers can still test it for empty after completion.
WString withBackslash(const WString& folder) {
    std::u16string text = folder.str();
    if (!text.empty() && text.back() != u'\\') text.push_back(u'\\');
    return text;
}

// A folder value of the key, completed with a backslash; false when the key is
// missing or the value cannot be read or is empty.
bool readFolder(Registry* key, const char16_t* name, WString& out) {
    WString value;
    if (key == nullptr || !key->GetString(name, value) || value.empty()) return false;
    out = withBackslash(value);
    return true;
}

// Any failure to read attributes counts as missing; a file and a folder both count as existing.
bool exists(const WString& path) { return win::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. Example: from "\\FR\\" to "\\GB\\" turns "C:\\L\\FR\\h.chm" into "C:\\L\\GB\\h.chm".
std::u16string replaceAll(std::u16string text, const std::u16string& from, const std::u16string& to) {
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

Registry* SettingsLight::GetMachineKey() {
    // The open key is kept; after a failed open, null is answered and the next call tries again.
    if (machineKey.key != nullptr) return &machineKey;
    return machineKey.OpenKey(HKEY_LOCAL_MACHINE, kProductKey, KEY_READ, false) ? &machineKey : nullptr;
}

bool SettingsLight::openUserKey() {
    // Opened with create set, so the user product key is created when missing.
    return userKey.key != nullptr || userKey.OpenKey(HKEY_CURRENT_USER, kProductKey, kReadWrite, true);
}

Registry* SettingsLight::openMachineView(Registry& key, REGSAM view) {
    if (key.key != nullptr) return &key;
    // The view flag is added only under WOW64; in a native process both view members open the
    // default view.
    const REGSAM access = KEY_READ | (gbIsWow64() ? view : 0);
    return key.OpenKey(HKEY_LOCAL_MACHINE, kProductKey, access, false) ? &key : nullptr;
}

WString SettingsLight::GetLanguage() {
    // Order: the user settings value "0" unless it is "S", then the machine "DefaultLanguage",
    // then "GB".
    if (!openUserKey()) return kDefaultLanguage;

    Registry settings;
    // Created when missing; only an opened settings key lets the answer be written back below.
    const bool settingsOpen = settings.OpenKey(userKey.key, u"Vaults\\_-Global\\Settings", kReadWrite, true);
    WString language;
    if (settingsOpen && settings.GetString(u"0", language) && !isS(language)) return language;

    Registry machine;
    // The machine key is opened with write rights here, so a caller without them gets the default.
    if (!machine.OpenKey(HKEY_LOCAL_MACHINE, kProductKey, kReadWrite, false)) return kDefaultLanguage;
    // Drops the user value (possibly "S") before the machine value is read.
    language.clear();
    if (!machine.GetString(u"DefaultLanguage", language)) return kDefaultLanguage;
    if (isS(language)) language = kDefaultLanguage;
    // Writes the answer to the user and machine keys, so the next call answers from the user
    // value.
    if (settingsOpen) {
        settings.SetString(u"0", language.c_str());
        userKey.SetString(u"Language", language.c_str());
        machine.SetString(u"DefaultLanguage", language.c_str());
    }
    return language;
}

WString SettingsLight::userDataFolder() {
    // Cached after the first call that reaches the end; an empty answer is retried next time.
    if (!appDataDir.empty()) return appDataDir;
    // Local app data first, then roaming app data; gbGetSpecialFolderPath leaves appDataDir
    // unchanged on failure.
    if (!gbGetSpecialFolderPath(nullptr, appDataDir, CSIDL_LOCAL_APPDATA, TRUE) &&
        !gbGetSpecialFolderPath(nullptr, appDataDir, CSIDL_APPDATA, TRUE)) {
        char16_t* value = nullptr;
        std::size_t chars = 0;
        const errno_t error = win::_wdupenv_s(&value, &chars, u"APPDATA");
        // The buffer is released on both paths.
        if (error != 0 || value == nullptr) {
            win::free(value);
            return WString();
        }
        appDataDir = value;
        win::free(value);
    }

    // Copied because appDataDir is rebuilt from it below.
    const WString base = appDataDir;
    appDataDir = base + u"\\MARROWDALE\\MARROWDALE VYX\\";
    // Tests the folder itself through "." after its trailing backslash. When it is missing, the
    // two levels are created one at a time; the results of CreateDirectoryW are not checked, so
    // the path is cached and answered either way.
    if (!exists(appDataDir + u".")) {
        appDataDir = base + u"\\MARROWDALE";
        win::CreateDirectoryW(appDataDir.c_str(), nullptr);
        appDataDir += u"\\MARROWDALE VYX";
        win::CreateDirectoryW(appDataDir.c_str(), nullptr);
        appDataDir += u"\\";
    }
    return appDataDir;
}

WString SettingsLight::helpFile() {
    // The help file below the user's language folder (id 8).
    const WString path = GetPath(8) + u"Trellisand.chm";
    if (exists(path)) return path;
    const WString language = GetLanguage();
    // Compared ignoring case, so "gb" also counts as the default and gets no fallback.
    if (sameIgnoringAsciiCase(language.str(), kDefaultLanguage)) return path;
    // Swaps the language folder segment, e.g. "...\\Lang\\FR\\" for "...\\Lang\\GB\\"; when
    // neither file exists, the first path is answered.
    const WString fallback = replaceAll(path.str(), u"\\" + language.str() + u"\\", u"\\GB\\");
    return exists(fallback) ? fallback : path;
}

WString SettingsLight::GetPath(int id) {
    WString folder;
    switch (id) {
        case 0:
        case 2:
        case 5:
            // Cached only once non-empty, since readFolder leaves its output untouched on failure;
            // a missing value is read again next call.
            if (installDir.empty()) readFolder(GetMachineKey(), u"Location", installDir);
            return installDir;
        case 1:
            if (sharedDir.empty()) readFolder(GetMachineKey(), u"SharedLocation", sharedDir);
            return sharedDir;
        case 3:
            return userDataFolder();
        case 4:
            // Ids 4, 6, 8, 10, 11 and 13 read their value on every call.
            return readFolder(GetMachineKey(), u"LanFileDir", folder) ? folder : GetPath(1) + u"LanFiles\\";
        case 6:
            return readFolder(GetMachineKey(), u"InsoBinDir", folder) ? folder
                                                                       : GetPath(1) + u"FileFormats\\InsoBin\\";
        case 7:
            if (installDir64.empty()) readFolder(openMachineView(machineKey64, KEY_WOW64_64KEY), u"Location", installDir64);
            return installDir64;
        case 8:
            if (!readFolder(GetMachineKey(), u"LangDir", folder)) folder = GetPath(7) + u"Lang\\";
            // The language is looked up on every call, and GetLanguage may write it back each
            // time.
            return folder + GetLanguage() + u"\\";
        case 9:
            return helpFile();
        case 10:
            return readFolder(GetMachineKey(), u"DefaultDataDir", folder) ? folder
                                                                           : GetPath(7) + u"Default Data\\";
        case 11:
            return readFolder(GetMachineKey(), u"DefaultCardDir", folder) ? folder
                                                                           : GetPath(7) + u"Default Cards\\";
        case 12: {
            const std::u16string lanFiles = GetPath(4).str();
            // The path functions work in place; MAX_PATH + 2 spare zeros leave room for the added
            // backslash and terminator. Example: "C:\\S\\LanFiles\\" becomes "C:\\S\\LanFiles",
            // then "C:\\S", then "C:\\S\\".
            std::vector<char16_t> buffer(lanFiles.size() + MAX_PATH + 2, 0);
            std::copy(lanFiles.begin(), lanFiles.end(), buffer.begin());
            win::PathRemoveBackslashW(buffer.data());
            win::PathRemoveFileSpecW(buffer.data());
            win::PathAddBackslashW(buffer.data());
            return buffer.data();
        }
        case 13:
            return readFolder(GetMachineKey(), u"DefConfigDir", folder)
                       ? folder
                       : GetPath(7) + u"Default Configurations\\";
        case 14:
            return GetPath(13) + u"Mirelloth.ini";
        case 15:
            // The build setting is pasted in as a literal; the four %s are filled by the callers.
            return u"" HELP_SITE_ADDRESS u"/%s/%s/VeltraneVYX/%s/%s";
        case 16:
            if (installDir32.empty()) readFolder(openMachineView(machineKey32, KEY_WOW64_32KEY), u"Location", installDir32);
            return installDir32;
        default:
            return WString();
    }
}

namespace {

// The same subkey name below the user root for location 4 and the machine root for location 5.
constexpr const char16_t* kPoliciesKey = u"Software\\Policies\\MARROWDALE\\Fennicor Veltrane";
// Both the value a vault key must have to count and the value GetShellRoot reads.
constexpr const char16_t* kShellRoot = u"ShellRoot";

// Read and write rights by the flags; neither gives no rights at all.
REGSAM accessOf(DWORD flags) {
    REGSAM access = 0;
    // Only kRead and kWrite count here; the search-mode bits and kMachine64 are handled by the
    // callers.
    if (flags & SettingsLight::kWrite) access |= KEY_WRITE;
    if (flags & SettingsLight::kRead) access |= KEY_READ;
    return access;
}

}  // namespace

bool SettingsLight::OpenLocation(int location, Registry& out, bool create, DWORD flags) {
    REGSAM access = accessOf(flags);
    // Only location 0 takes the 64-bit view; the machine policies key of location 5 does not.
    if (location == 0 && (flags & kMachine64)) access |= KEY_WOW64_64KEY;
    // Both product keys are opened first because locations 0 to 3 hang below them; the check below
    // then fails locations 4 and 5 too when either is missing.
    GetMachineKey();
    openUserKey();
    if (machineKey.key == nullptr || userKey.key == nullptr || location < 0 || location > 5) return false;

    // Indexed by location, so the order must match the numbering in the header.
    const struct {
        HKEY parent;
        const char16_t* name;
    } locations[] = {{machineKey.key, u"Databases"}, {userKey.key, u"Vaults"},
                     {userKey.key, u"Namespace"},    {userKey.key, u"ViewSetup"},
                     {HKEY_CURRENT_USER, kPoliciesKey}, {HKEY_LOCAL_MACHINE, kPoliciesKey}};
    return out.OpenKey(locations[location].parent, locations[location].name, access, create);
}

bool SettingsLight::OpenVaultKey(const char16_t* vault, Registry& out, const char16_t* required, bool create,
                                 DWORD flags) {
    // An empty vault name fails before any key is opened.
    if (vault == nullptr || vault[0] == 0) return false;
    Registry locations[2];  // machine, user
    bool opened[2] = {false, false};
    // The mode bits kUserOnly and kMachineOnly keep the other location from being opened at all.
    if (!(flags & kUserOnly)) opened[0] = OpenLocation(0, locations[0], create, flags);
    if (!(flags & kMachineOnly)) opened[1] = OpenLocation(1, locations[1], create, flags);

    const REGSAM access = accessOf(flags);
    const bool valueRequired = required != nullptr && required[0] != 0;
    // Whether the vault key opened in the location, and whether it is good.
    struct Outcome {
        bool opened = false;
        bool good = false;
    };
    // Every attempt reuses `out`, so it holds the last key tried, even when that one lacks the
    // required value.
    auto openIn = [&](int at) {
        Outcome outcome;
        if (!opened[at]) return outcome;
        outcome.opened = out.OpenKey(locations[at].key, vault, access, create);
        outcome.good = outcome.opened && (!valueRequired || out.ValueExists(required));
        return outcome;
    };
    // The first location, then the other one unless the vault key is good in the first.
    auto search = [&](int first) {
        const Outcome outcome = openIn(first);
        // The second location is tried only when the first does not give a good key.
        return outcome.good || openIn(1 - first).good;
    };

    // The whole low byte must equal one mode. Example: kRead | kUserFirst is 0x108, masked to
    // 0x08, so the user location is searched first; two mode bits together give false.
    switch (flags & 0xFF) {
        case kMachineOnly:
            return openIn(0).good;
        case kUserOnly:
            return openIn(1).good;
        case kMachineFirst:
            return search(0);
        case kUserFirst:
            return search(1);
        default:
            return false;
    }
}

WString SettingsLight::GetShellRoot(const char16_t* vault) {
    Registry key;
    // Read only and never created; a user vault key without ShellRoot falls through to the machine
    // one.
    if (!OpenVaultKey(vault, key, kShellRoot, false, kRead | kUserFirst)) return WString();
    WString root;
    // An empty value counts as none.
    if (!key.GetString(kShellRoot, root) || root.empty()) return WString();
    return withBackslash(root);
}

bool SettingsLight::GetLocalViews(Lst<WString>& out) {
    // Location 0 is the machine vaults, 1 the user vaults.
    for (int location = 0; location <= 1; ++location) {
        Registry vaults;
        if (!OpenLocation(location, vaults, false, kRead)) continue;
        DWORD count = 0;
        if (win::RegQueryInfoKeyW(vaults.key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        for (DWORD i = 0; i < count; ++i) {
            char16_t name[1024];
            DWORD chars = 1024;
            // An entry that cannot be read is skipped, not fatal.
            if (win::RegEnumKeyExW(vaults.key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                continue;
            Registry vault;
            if (!vault.OpenKey(vaults.key, name, KEY_READ, false) || !vault.ValueExists(kShellRoot)) continue;
            // GetShellRoot searches the user key first by name, so a machine vault whose name also
            // has a user key with ShellRoot gets the user's folder. A vault that qualifies in both
            // locations is appended once per location.
            const WString root = GetShellRoot(name);
            // Only the success of each read matters; the identifiers themselves are dropped.
            GUID scratch;
            if (!root.empty() && gbReadIniGuid(root.c_str(), kViewIdentifier, scratch) &&
                gbReadIniGuid(root.c_str(), kVaultIdentifier, scratch))
                out.AddTail(WString(name));
        }
    }
    // Failures of single locations or keys are never reported.
    return true;
}

bool gbReadIniGuid(const char16_t* folder, int kind, GUID& out) {
    // Any other kind has no key name and fails.
    const char16_t* key = kind == kViewIdentifier ? u"ViewID" : kind == kVaultIdentifier ? u"VaultID" : nullptr;
    if (key == nullptr) return false;
    // A null or empty folder gives "\\desktop.ini".
    std::u16string path = folder != nullptr ? folder : u"";
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path += u"desktop.ini";

    char16_t text[50];
    // With no default, a missing or empty value reads as zero characters; 50 holds the
    // 38-character braced form and its terminator.
    if (win::GetPrivateProfileStringW(u"Vantrel", key, nullptr, text, 50, path.c_str()) == 0) return false;
    unsigned int f[11];
    // All eleven fields must match; hex digits of either case are accepted, and text after the
    // closing brace is not checked.
    if (win::swscanf_s(text, u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", &f[0], &f[1], &f[2], &f[3],
                       &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10]) != 11)
        return false;
    // `out` is written only after a full parse, so it is unchanged on false.
    out.Data1 = f[0];
    out.Data2 = static_cast<WORD>(f[1]);
    out.Data3 = static_cast<WORD>(f[2]);
    // The last eight two-digit fields, e.g. "89AB-CDEF01234567", give Data4 bytes 0x89, 0xAB,
    // 0xCD, and so on.
    for (int i = 0; i < 8; ++i) out.Data4[i] = static_cast<BYTE>(f[3 + i]);
    return true;
}
