// REG_MULTI_SZ values of a Registry as lists of strings.
#include <cstring>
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

    // At least two zero characters follow the data, and a final odd byte
    // becomes a whole character.
    const DWORD padding = (size % 2) ? 5 : 4;
    std::vector<BYTE> buffer;
    try {
        buffer.assign(static_cast<std::size_t>(size) + padding, 0);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    DWORD delivered = size;
    lastError = win::RegQueryValueExW(key, name, nullptr, &type, buffer.data(), &delivered);
    if (lastError != ERROR_SUCCESS) return FALSE;
    const DWORD pad = (delivered % 2) ? 5 : 4;
    if (delivered + pad > buffer.size()) return FALSE;
    std::memset(buffer.data() + delivered, 0, pad);

    const std::size_t chars = buffer.size() / 2;
    auto at = [&](std::size_t i) { return static_cast<char16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8)); };
    std::size_t i = 0;
    while (i < chars) {
        std::u16string item;
        while (i < chars && at(i) != 0) item.push_back(at(i++));
        if (out.AddTail(WString(item)) == nullptr) {
            while (out.head != nullptr) out.RemoveHead();
            return FALSE;
        }
        ++i;  // past the terminator
        if (i >= chars || at(i) == 0) break;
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
