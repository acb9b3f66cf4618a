#include "ptc_connector/reg_search.h"

#include <vector>

#include "ptc_connector/hkey_holder.h"
#include "support/split.h"
#include "support/wow64.h"
#include "win/win.h"

namespace {

// The most a value may occupy to count: 260 characters, terminator included or not.
constexpr DWORD kValueBytes = 520;
constexpr std::size_t kValueChars = kValueBytes / sizeof(char16_t);

}  // namespace

bool SubKeyName(HKEY key, DWORD index, std::u16string& name) {
    char16_t buffer[kSubKeyNameChars] = {};
    if (win::RegEnumKeyW(key, index, buffer, kSubKeyNameChars) != ERROR_SUCCESS) return false;
    buffer[kSubKeyNameChars - 1] = 0;
    name = buffer;
    return true;
}

REGSAM OpenFirstRoot(HkeyHolder& root, std::initializer_list<const char16_t*> paths) {
    if (gbIsWow64()) {
        for (const char16_t* path : paths)
            if (root.Open(HKEY_LOCAL_MACHINE, path, KEY_READ | KEY_WOW64_64KEY) == ERROR_SUCCESS) return KEY_WOW64_64KEY;
    }
    for (const char16_t* path : paths)
        if (root.Open(HKEY_LOCAL_MACHINE, path, KEY_READ) == ERROR_SUCCESS) break;
    return 0;
}

void FindRegValue(HKEY key, const char16_t* valueName, WString& out, bool recurse, REGSAM extraAccess) {
    BYTE data[kValueBytes];
    DWORD size = kValueBytes;
    if (win::RegQueryValueExW(key, valueName, nullptr, nullptr, data, &size) == ERROR_SUCCESS) {
        // The data as text, up to its end or its first NUL, with room for a terminator.
        char16_t text[kValueChars + 1] = {};
        const std::size_t chars = (size < kValueBytes ? size : kValueBytes) / sizeof(char16_t);
        for (std::size_t i = 0; i < chars; ++i)
            text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        win::PathRemoveBackslashW(text);
        if (text[0] != 0) {
            out = text;
            return;
        }
    }
    if (!recurse) return;

    // Every subkey is searched; a later find replaces an earlier one.
    std::u16string name;
    for (DWORD index = 0; SubKeyName(key, index, name); ++index) {
        HkeyHolder subKey;
        if (subKey.Open(key, name.c_str(), KEY_READ | extraAccess) == ERROR_SUCCESS)
            FindRegValue(subKey.get(), valueName, out, true, extraAccess);
    }
}

int FindFileInDirs(const WString& folders, const WString& files, WString& folder) {
    if (folders.empty() || files.empty()) return 0;
    std::vector<std::u16string> folderItems, fileItems;
    gvSplitString(folders.str(), u';', folderItems);
    gvSplitString(files.str(), u';', fileItems);

    for (std::u16string item : folderItems) {
        if (item.empty()) continue;
        while (!item.empty() && item.back() == u'\\') item.pop_back();
        // Positions count every file item, the empty ones too.
        for (std::size_t i = 0; i < fileItems.size(); ++i) {
            if (fileItems[i].empty()) continue;
            const std::u16string path = item + u"\\" + fileItems[i];
            if (win::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
                folder = item;
                return static_cast<int>(i) + 1;
            }
        }
    }
    return 0;
}
