#include "upgrade/web_admin_group.h"

#include <algorithm>

#include "support/entry_guard.h"
#include "support/handles.h"
#include "support/installer_log.h"
#include "support/product.h"
#include "win/oleaut.h"
#include "win/win.h"

namespace {

const char16_t* const kLabel = u"CreateWebAdminGroup";
const char16_t* const kBuiltInProductName = u"MARROWDALE VYX";
const char16_t* const kGroupSuffix = u" Web Admins";

// Names that earlier product generations gave the group, in the order they are tried.
const char16_t* const kOlderGroupNames[] = {
    u"Fennicor Veltrane Web Admins",
    u"Vantrel Web Admins",
    u"MARROWDALE Veltrane VYX Web Admins",
};

// A group name and its terminator.
constexpr std::size_t kGroupNameChars = MAX_PATH;
// What ReadRegString lets the value fill.
constexpr DWORD kValueBytes = 1024;

bool localGroupExists(const char16_t* name) {
    NetBufferHandle info;
    return win::NetLocalGroupGetInfo(nullptr, name, 1, info.put()) == NERR_Success;
}

NET_API_STATUS logged(MSIHANDLE install, NET_API_STATUS status, const char16_t* succeeded, const char16_t* failed) {
    gvLogMessage(install, status == NERR_Success ? succeeded : failed, kLabel, status);
    return status;
}

}  // namespace

bool ReadRegString(HKEY root, const char16_t* path, const char16_t* valueName, std::u16string& out) {
    RegKeyHandle key;
    if (win::RegOpenKeyExW(root, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    // One character beyond what the read may fill: a value that fills all of
    // it without a terminator still ends there.
    char16_t buffer[kValueBytes / sizeof(char16_t) + 1] = {};
    DWORD type = REG_NONE;
    DWORD size = kValueBytes;
    const LONG status = win::RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    key.reset();
    if (status != ERROR_SUCCESS || type != REG_SZ) return false;
    out = buffer;
    return true;
}

std::u16string GetProductName(const char16_t* fallback) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        std::u16string name;
        if (ReadRegString(root, kProductKey, u"", name) && !name.empty()) return name;
    }
    return fallback;
}

static UINT createWebAdminGroup(MSIHANDLE install) {
    const std::u16string wanted = GetProductName(kBuiltInProductName) + kGroupSuffix;
    // A cut name would make or rename a group nobody asked for.
    if (wanted.size() >= kGroupNameChars) {
        gvLogMessage(install, u"Web admin group name is too long!", kLabel, ERROR_INSTALL_FAILURE);
        return ERROR_INSTALL_FAILURE;
    }
    char16_t name[kGroupNameChars] = {};
    {
        const AutomationStringHandle text(win::SysAllocString(wanted.c_str()));
        if (!text) return logged(install, ERROR_NOT_ENOUGH_MEMORY, u"", u"Failed to add web admin group!");
        std::copy(text.get(), text.get() + wanted.size(), name);
    }

    if (localGroupExists(name)) return 0;

    LOCALGROUP_INFO_0 info{};
    info.lgrpi0_name = win::netText(name);
    for (const char16_t* older : kOlderGroupNames) {
        if (!localGroupExists(older)) continue;
        return logged(install, win::NetLocalGroupSetInfo(nullptr, older, 0, reinterpret_cast<BYTE*>(&info), nullptr),
                      u"Successfully renamed web admin group!", u"Failed to rename web admin group!");
    }
    return logged(install, win::NetLocalGroupAdd(nullptr, 0, reinterpret_cast<BYTE*>(&info), nullptr),
                  u"Successfully added web admin group!", u"Failed to add web admin group!");
}

extern "C" UINT WINAPI CreateWebAdminGroup(MSIHANDLE install) {
    return guRunGuarded(install, kLabel, createWebAdminGroup);
}
