#include "support/registry.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/handles.h"
#include "win/win.h"

Registry::~Registry() { closeKey(); }

void Registry::closeKey() {
    if (key != nullptr) {
        lastError = win::RegCloseKey(key);
        key = nullptr;
    }
}

LONG Registry::openOrCreate(HKEY parent, const char16_t* name, REGSAM access, bool create, HKEY* result) {
    if (create && name != nullptr) {
        char16_t emptyClass[1] = {0};
        return win::RegCreateKeyExW(parent, name, 0, emptyClass, REG_OPTION_NON_VOLATILE, access, nullptr, result,
                                    nullptr);
    }
    return win::RegOpenKeyExW(parent, name, 0, access, result);
}

BOOL Registry::Open(const char16_t* company, const char16_t* product, REGSAM access, bool create) {
    std::u16string path = u"Software\\";
    path += company ? company : u"";
    path += u"\\";
    path += product ? product : u"";
    closeKey();
    HKEY opened = nullptr;
    lastError = openOrCreate(HKEY_LOCAL_MACHINE, path.c_str(), access, create, &opened);
    if (lastError == ERROR_SUCCESS) key = opened;
    return lastError == ERROR_SUCCESS;
}

BOOL Registry::OpenKey(HKEY parent, const char16_t* name, REGSAM access, bool create) {
    closeKey();
    HKEY opened = nullptr;
    lastError = openOrCreate(parent, name, access, create, &opened);
    if (lastError == ERROR_SUCCESS) key = opened;
    return lastError == ERROR_SUCCESS;
}

BOOL Registry::OpenSubKey(const char16_t* name, REGSAM access, bool create) {
    RegKeyHandle temporary;
    LONG status = openOrCreate(key, name, access, create, temporary.put());
    if (status != ERROR_SUCCESS) {
        lastError = status;
        return FALSE;
    }
    closeKey();
    HKEY own = nullptr;
    lastError = win::RegOpenKeyExW(temporary.get(), nullptr, 0, access, &own);
    if (lastError == ERROR_SUCCESS) key = own;
    return lastError == ERROR_SUCCESS;
}

bool Registry::ValueExists(const char16_t* name) {
    return win::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

template <typename Allocator, typename Store>
BOOL Registry::readString(const char16_t* name, Store store) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    lastError = win::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (lastError != ERROR_SUCCESS) return FALSE;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return FALSE;

    std::vector<char16_t, Allocator> chars;
    if (!readPadded(name, size, 1, chars, type)) return FALSE;
    const char16_t* text = chars.data();
    const bool noData = chars.size() == 1;

    if (type == REG_EXPAND_SZ) {
        DWORD needed = win::ExpandEnvironmentStringsW(text, nullptr, 0);
        if (needed == 0) return FALSE;
        std::vector<char16_t, Allocator> expanded;
        try {
            expanded.assign(needed, 0);
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
        DWORD written = win::ExpandEnvironmentStringsW(text, expanded.data(), needed);
        if (written == 0 || written > needed) return FALSE;
        expanded[needed - 1] = 0;
        store(expanded.data());
        return TRUE;
    }
    store(noData ? u"" : text);
    return TRUE;
}

BOOL Registry::GetString(const char16_t* name, WString& out) {
    return readString<std::allocator<char16_t>>(name, [&](const char16_t* text) {
        if (*text == 0)
            out.clear();
        else
            out = text;
    });
}

BOOL Registry::GetString(const char16_t* name, SecretText& out) {
    return readString<WipingAllocator<char16_t>>(
        name, [&](const char16_t* text) { out.assign(text, std::char_traits<char16_t>::length(text)); });
}

template <typename Allocator>
bool Registry::readPadded(const char16_t* name, DWORD size, std::size_t zeros, std::vector<char16_t, Allocator>& chars,
                          DWORD& type) {
    std::vector<BYTE, typename std::allocator_traits<Allocator>::template rebind_alloc<BYTE>> bytes;
    try {
        bytes.assign(static_cast<std::size_t>(size) + 2 * zeros + 1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    DWORD delivered = size;
    lastError = win::RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &delivered);
    if (lastError != ERROR_SUCCESS) return false;
    try {
        chars.assign((delivered + 1) / 2 + zeros, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0; i < delivered; ++i)
        chars[i / 2] = static_cast<char16_t>(chars[i / 2] | (bytes[i] << ((i % 2) ? 8 : 0)));
    return true;
}

// The multi-string reader's instance.
template bool Registry::readPadded(const char16_t*, DWORD, std::size_t, std::vector<char16_t>&, DWORD&);

BOOL Registry::SetString(const char16_t* name, const char16_t* text) {
    const std::u16string value = text ? text : u"";
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
    lastError = win::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    return lastError == ERROR_SUCCESS;
}

BOOL Registry::SetDword(const char16_t* name, DWORD value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    lastError = win::RegSetValueExW(key, name, 0, REG_DWORD, bytes, sizeof bytes);
    return lastError == ERROR_SUCCESS;
}
