// REG_MULTI_SZ values of a Registry as lists of strings.
#include <new>
#include <string>
#include <vector>

#include "support/registry.h"
#include "win/win.h"

BOOL Registry::GetMultiString(const char16_t* name, Lst<WString>& out) {
    while (out.head != nullptr) out.RemoveHead();

    DWORD type = REG_NONE;
    DWORD size = 0;
    lastError = win::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (lastError != ERROR_SUCCESS || type != REG_MULTI_SZ) return FALSE;
    if (size < 3) return TRUE;

    // At least two zero characters follow the data, so the walk always ends.
    std::vector<char16_t> chars;
    if (!readPadded(name, size, 2, chars, type)) return FALSE;

    std::size_t i = 0;
    for (;;) {
        std::u16string item;
        while (chars[i] != 0) item.push_back(chars[i++]);
        if (out.AddTail(WString(item)) == nullptr) {
            while (out.head != nullptr) out.RemoveHead();
            return FALSE;
        }
        ++i;  // past the terminator
        if (chars[i] == 0) break;
    }
    return TRUE;
}

BOOL Registry::SetMultiString(const char16_t* name, const Lst<WString>& list) {
    std::vector<BYTE> data;
    auto put = [&](char16_t c) {
        data.push_back(static_cast<BYTE>(c & 0xFF));
        data.push_back(static_cast<BYTE>(c >> 8));
    };
    try {
        for (auto* node = list.head; node != nullptr; node = node->next) {
            const char16_t* s = node->value.c_str();
            for (std::size_t k = 0; k < node->value.length(); ++k) put(s[k]);
            put(0);
        }
        put(0);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    lastError = win::RegSetValueExW(key, name, 0, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
    return lastError == ERROR_SUCCESS;
}
