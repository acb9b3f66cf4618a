#include "upgrade/upgrade_reg.h"

#include <string>

#include "support/entry_guard.h"
#include "support/handles.h"
#include "support/installer_log.h"
#include "support/product.h"
#include "support/status.h"
#include "upgrade/registry_tree.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kLabel = u"UpgradeReg";

constexpr const char16_t* kOlderProductKey = u"SOFTWARE\\TULVAR\\Vantrel";
constexpr const char16_t* kOlderProductParent = u"SOFTWARE\\TULVAR";
constexpr const char16_t* kOlderPoliciesKey = u"SOFTWARE\\Policies\\TULVAR\\Vantrel";
constexpr const char16_t* kOlderPoliciesParent = u"SOFTWARE\\Policies\\TULVAR";
constexpr const char16_t* kPoliciesKey = u"SOFTWARE\\Policies\\MARROWDALE\\MARROWDALE VYX";

constexpr const char16_t* kOlderFolder = u"TULVAR\\Vantrel";
constexpr const char16_t* kCurrentFolder = u"MARROWDALE\\MARROWDALE VYX";

// A path buffer of the shell's path functions.
struct PathBuffer {
    char16_t text[MAX_PATH];

    // False when the path with its terminator does not fit: such a path is
    // never cut, the caller fails with ERROR_FILENAME_EXCED_RANGE.
    bool assign(const char16_t* path) {
        std::size_t n = std::char_traits<char16_t>::length(path);
        if (n >= MAX_PATH) return false;
        std::char_traits<char16_t>::copy(text, path, n + 1);
        return true;
    }
    bool append(const char16_t* base, const char16_t* more) { return assign(base) && win::PathAppendW(text, more); }
};

bool exists(const char16_t* path) { return win::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool isDots(const char16_t* name) {
    return std::u16string_view(name) == u"." || std::u16string_view(name) == u"..";
}

// A file whose name the target holds as a folder, or a folder whose name it
// holds as a file, cannot be merged without losing one of them.
bool clashes(const char16_t* target, bool folder) {
    DWORD attributes = win::GetFileAttributesW(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder;
}

// Calls visit(source path, target path, is a folder) for every entry of
// `source`, until one answers a status other than 0. A path that does not fit
// a path buffer is ERROR_FILENAME_EXCED_RANGE.
template <typename Visit>
DWORD forEachEntry(const char16_t* source, const char16_t* target, Visit visit) {
    PathBuffer pattern;
    if (!pattern.append(source, u"*")) return ERROR_FILENAME_EXCED_RANGE;
    WIN32_FIND_DATAW found;
    FindHandle search(win::FindFirstFileW(pattern.text, &found));
    if (!search) return win::GetLastError();
    DWORD r = ERROR_SUCCESS;
    do {
        const char16_t* name = win::foundName(found);
        if (isDots(name)) continue;
        PathBuffer src, dst;
        if (!src.append(source, name) || !dst.append(target, name))
            r = ERROR_FILENAME_EXCED_RANGE;
        else
            r = visit(src.text, dst.text, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (r == ERROR_SUCCESS && win::FindNextFileW(search.get(), &found));
    return r;
}

// Walks the source tree before anything moves: every source and target path
// must fit a path buffer, and no entry may clash with the target.
// CreateDirectoryW leaves room for an 8.3 file name below a new folder.
constexpr std::size_t kNewFolderChars = MAX_PATH - 12;

DWORD checkTree(const char16_t* source, const char16_t* target) {
    if (clashes(target, true)) return ERROR_ALREADY_EXISTS;
    // A folder that the move creates must fit the limit of its creation, not only a path buffer.
    if (!exists(target) && std::char_traits<char16_t>::length(target) >= kNewFolderChars)
        return ERROR_FILENAME_EXCED_RANGE;
    return forEachEntry(source, target, [](const char16_t* src, const char16_t* dst, bool folder) -> DWORD {
        if (folder) return checkTree(src, dst);
        return clashes(dst, false) ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    });
}

DWORD moveTree(const char16_t* source, const char16_t* target) {
    DWORD r = CreateDirectoryTree(target);
    if (r != ERROR_SUCCESS) return r;
    r = forEachEntry(source, target, [](const char16_t* src, const char16_t* dst, bool folder) -> DWORD {
        if (folder) return moveTree(src, dst);
        if (clashes(dst, false)) return ERROR_ALREADY_EXISTS;
        if (!exists(dst) && !win::MoveFileW(src, dst) && !win::CopyFileW(src, dst, TRUE)) return win::GetLastError();
        // Moved, copied, or kept in its current version: the older file goes.
        if (exists(src)) {
            win::SetFileAttributesW(src, FILE_ATTRIBUTE_NORMAL);
            win::DeleteFileW(src);
        }
        return ERROR_SUCCESS;
    });
    if (r == ERROR_SUCCESS) win::RemoveDirectoryW(source);
    return r;
}

// MoveAppDataFolder; `moving` tells whether an older folder was there to move.
DWORD moveAppDataFolder(int csidl, const char16_t* older, const char16_t* current, bool& moving) {
    moving = false;
    char16_t folder[MAX_PATH] = {};
    HRESULT hr = win::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
    if (hr < 0) return win32CodeOf(hr);
    // Without a folder the names below would be relative to the current folder.
    if (!folder[0]) return ERROR_PATH_NOT_FOUND;

    PathBuffer oldPath, newPath;
    if (!oldPath.append(folder, older)) return ERROR_FILENAME_EXCED_RANGE;
    if (!exists(oldPath.text)) return ERROR_SUCCESS;
    moving = true;
    if (!newPath.append(folder, current)) return ERROR_FILENAME_EXCED_RANGE;

    DWORD r = MoveDirectoryTree(oldPath.text, newPath.text);
    if (r == ERROR_SUCCESS && std::u16string_view(older).find(u'\\') != std::u16string_view::npos) {
        win::PathRemoveFileSpecW(oldPath.text);
        win::RemoveDirectoryW(oldPath.text);  // only when nothing else is in it
    }
    return r;
}

// The status that ends a failed step: its own, unless the installer would read
// that as success or as "skip the remaining actions".
UINT failureStatus(DWORD status) {
    return status == ERROR_NO_MORE_ITEMS || status == ERROR_FUNCTION_NOT_CALLED ? ERROR_INSTALL_FAILURE : status;
}

DWORD migrateFolder(MSIHANDLE install, int csidl, const char16_t* failure, const char16_t* success) {
    bool moving = false;
    DWORD r = moveAppDataFolder(csidl, kOlderFolder, kCurrentFolder, moving);
    // A special folder that is not there holds nothing to move (ERROR_PATH_NOT_FOUND);
    // once an older folder is there, the same status is a failed move.
    if (r != ERROR_SUCCESS && (moving || r != ERROR_PATH_NOT_FOUND)) {
        gvLogMessage(install, failure, kLabel, r);
        return failureStatus(r);
    }
    gvLogMessage(install, success, kLabel, 0);
    return ERROR_SUCCESS;
}

}  // namespace

static UINT upgradeReg(MSIHANDLE install) {
    const struct {
        HKEY root;
        const char16_t* upgrading;
        const char16_t* failed;
    } roots[] = {{HKEY_LOCAL_MACHINE, u"Upgrading HKLM entries...", u"Failed to upgrade HKLM entries!"},
                 {HKEY_CURRENT_USER, u"Upgrading HKCU entries...", u"Failed to upgrade HKCU entries!"}};
    for (const auto& r : roots) {
        gvLogMessage(install, r.upgrading, kLabel, 0);
        const LONG st = MigrateRegistryRoot(r.root);
        if (st != ERROR_SUCCESS) {
            gvLogMessage(install, r.failed, kLabel, static_cast<DWORD>(st));
            return failureStatus(static_cast<DWORD>(st));
        }
    }
    gvLogMessage(install, u"Successfully upgraded registry!", kLabel, 0);

    DWORD r = migrateFolder(install, CSIDL_LOCAL_APPDATA, u"Failed to rename local appdata subfolder!",
                            u"Successfully upgraded local appdata folder!");
    if (r != ERROR_SUCCESS) return r;
    return migrateFolder(install, CSIDL_APPDATA, u"Failed to rename appdata subfolder!",
                         u"Successfully upgraded appdata folder!");
}

extern "C" UINT WINAPI UpgradeReg(MSIHANDLE install) { return guRunGuarded(install, kLabel, upgradeReg); }

LONG MigrateRegistryRoot(HKEY root) {
    const struct {
        const char16_t* older;
        const char16_t* olderParent;
        const char16_t* current;
    } trees[] = {{kOlderProductKey, kOlderProductParent, kProductKey},
                 {kOlderPoliciesKey, kOlderPoliciesParent, kPoliciesKey}};
    for (const auto& t : trees) {
        LONG st = CopyKeyTree(root, t.older, t.current);
        if (st != ERROR_SUCCESS) return st;
        st = DeleteRegKey(root, t.older, true);
        if (st != ERROR_SUCCESS) return st;
        DeleteRegKey(root, t.olderParent, false);  // stays while it has other subkeys
    }
    return ERROR_SUCCESS;
}

LONG DeleteRegKey(HKEY root, const char16_t* path, bool wholeTree) {
    PathBuffer parent;
    if (!parent.assign(path)) return ERROR_FILENAME_EXCED_RANGE;
    win::PathRemoveBackslashW(parent.text);
    const std::u16string name(win::PathFindFileNameW(parent.text));
    win::PathRemoveFileSpecW(parent.text);

    RegKeyHandle key;
    LONG st = win::RegOpenKeyExW(root, parent.text, 0, KEY_READ | KEY_WRITE, key.put());
    if (st == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (st != ERROR_SUCCESS) return st;
    st = wholeTree ? win::SHDeleteKeyW(key.get(), name.c_str()) : win::RegDeleteKeyW(key.get(), name.c_str());
    return st == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : st;
}

DWORD MoveAppDataFolder(int csidl, const char16_t* older, const char16_t* current) {
    bool moving = false;
    return moveAppDataFolder(csidl, older, current, moving);
}

DWORD MoveDirectoryTree(const char16_t* source, const char16_t* target) {
    PathBuffer src, dst;
    if (!src.assign(source) || !dst.assign(target)) return ERROR_FILENAME_EXCED_RANGE;
    DWORD r = checkTree(src.text, dst.text);
    if (r != ERROR_SUCCESS) return r;
    return moveTree(src.text, dst.text);
}

DWORD CreateDirectoryTree(const char16_t* path) {
    if (exists(path)) return ERROR_SUCCESS;
    // Room for the path, a backslash and the terminator is checked here: not
    // every PathAddBackslashW stops at MAX_PATH.
    PathBuffer buffer;
    if (std::char_traits<char16_t>::length(path) + 2 > MAX_PATH || !buffer.assign(path) ||
        !win::PathAddBackslashW(buffer.text))
        return ERROR_FILENAME_EXCED_RANGE;
    char16_t* text = buffer.text;
    // Below a drive ("C:") or, on a network path, below its share
    // ("\\\\server\\share"): a server or a share is no folder to create.
    std::size_t first = 2;
    if (text[0] == u'\\' && text[1] == u'\\') {
        for (int separators = 0; text[first]; ++first)
            if (text[first] == u'\\' && ++separators == 2) break;
    }
    for (std::size_t i = first; text[i]; ++i) {
        if (text[i] != u'\\') continue;
        text[i] = 0;
        if (!exists(text) && !win::CreateDirectoryW(text, nullptr)) return win::GetLastError();
        text[i] = u'\\';
    }
    return ERROR_SUCCESS;
}
