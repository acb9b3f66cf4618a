#include "upgrade/registry_tree.h"

#include <boost/make_shared.hpp>

#include "support/handles.h"
#include "support/registry_walk.h"
#include "win/win.h"

namespace {

constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;
constexpr DWORD kNameChars = MAX_PATH;

void storeType(std::vector<BYTE>& bytes, DWORD type) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(type >> (8 * i));
}

DWORD typeOf(const std::vector<BYTE>& bytes) {
    DWORD type = 0;
    for (int i = 0; i < 4; ++i) type |= static_cast<DWORD>(bytes[i]) << (8 * i);
    return type;
}

LONG createKey(HKEY parent, const char16_t* name, RegKeyHandle& out) {
    return win::RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWrite, nullptr, out.put(),
                                nullptr);
}

}  // namespace

LONG ReadKeyTree(HKEY key, Details::RegValues& snapshot) {
    // Each value's bytes: its type in the first four, then its data.
    RegValuesRead values(key, kNameChars, 4);
    for (RegValueRead& value : values) {
        storeType(value.bytes, value.type);
        snapshot.values.emplace(std::move(value.name), std::move(value.bytes));
    }
    if (values.status() != ERROR_SUCCESS) return values.status();

    RegSubkeyNames subkeys(key, RegSubkeyNames::UntilNoMoreItems, kNameChars);
    for (const std::u16string& name : subkeys) {
        RegKeyHandle subkey;
        LONG st = win::RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, subkey.put());
        if (st != ERROR_SUCCESS) return st;
        auto child = boost::make_shared<Details::RegValues>();
        st = ReadKeyTree(subkey.get(), *child);
        if (st != ERROR_SUCCESS) return st;
        snapshot.subkeys.emplace(name, std::move(child));
    }
    return subkeys.status();
}

LONG WriteKeyTree(HKEY key, const Details::RegValues& snapshot) {
    for (const auto& [name, bytes] : snapshot.values) {
        DWORD type = 0;
        LONG st = win::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, nullptr);
        if (st == ERROR_SUCCESS || st == ERROR_MORE_DATA) continue;  // the current value stays
        // Only a value that is known to be absent is written: a failed test
        // must not let an older value replace a current one.
        if (st != ERROR_FILE_NOT_FOUND) return st;
        // The data goes out in a buffer that carries on with a character
        // other than 0: string data without a terminator would otherwise gain
        // one, read from past the end of the data.
        std::vector<BYTE> data(bytes.begin() + 4, bytes.end());
        data.insert(data.end(), {0xFF, 0xFF});
        st = win::RegSetValueExW(key, name.c_str(), 0, typeOf(bytes), data.data(),
                                 static_cast<DWORD>(bytes.size() - 4));
        if (st != ERROR_SUCCESS) return st;
    }
    for (const auto& [name, child] : snapshot.subkeys) {
        RegKeyHandle subkey;
        LONG st = createKey(key, name.c_str(), subkey);
        if (st != ERROR_SUCCESS) return st;
        st = WriteKeyTree(subkey.get(), *child);
        if (st != ERROR_SUCCESS) return st;
    }
    return ERROR_SUCCESS;
}

LONG CopyKeyTree(HKEY root, const char16_t* oldPath, const char16_t* newPath) {
    Details::RegValues snapshot;
    {
        RegKeyHandle oldKey;
        LONG st = win::RegOpenKeyExW(root, oldPath, 0, KEY_READ, oldKey.put());
        if (st == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
        if (st != ERROR_SUCCESS) return st;
        st = ReadKeyTree(oldKey.get(), snapshot);
        if (st != ERROR_SUCCESS) return st;
    }

    // The new path is created one name at a time; an empty piece opens the
    // current key once more.
    const std::u16string path(newPath ? newPath : u"");
    RegKeyHandle current;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find(u'\\', start);
        const std::u16string piece = path.substr(start, end == std::u16string::npos ? end : end - start);
        RegKeyHandle next;
        LONG st = createKey(current ? current.get() : root, piece.c_str(), next);
        if (st != ERROR_SUCCESS) return st;
        current = std::move(next);
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return WriteKeyTree(current.get(), snapshot);
}
