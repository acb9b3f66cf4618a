// Writes and reads registry values byte for byte, which reg.exe cannot: it
// rewrites string data on import and prints strings without their length.
//
//   reg_bytes set HKCU|HKLM <key> (<name> <type> <hex bytes>)...
//   reg_bytes get HKCU|HKLM <key>     one line "<name>=<type>:<hex bytes>" a value
//
// Every write's buffer goes on with two non-zero bytes past the data, so that
// no terminator is added to string data. Exit code 1 on any failure.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

HKEY rootOf(const wchar_t* name) { return std::wcscmp(name, L"HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::vector<BYTE> fromHex(const wchar_t* text) {
    std::vector<BYTE> out;
    for (const wchar_t* p = text; p[0] && p[1]; p += 2) out.push_back(static_cast<BYTE>(std::wcstoul(std::wstring(p, 2).c_str(), nullptr, 16)));
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 1;
    const bool set = std::wcscmp(argv[1], L"set") == 0;
    HKEY key = nullptr;
    if (RegCreateKeyExW(rootOf(argv[2]), argv[3], 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 1;
    int result = 0;
    if (set) {
        for (int i = 4; i + 2 < argc; i += 3) {
            std::vector<BYTE> data = fromHex(argv[i + 2]);
            const DWORD size = static_cast<DWORD>(data.size());
            data.push_back(0xFF);
            data.push_back(0xFF);
            if (RegSetValueExW(key, argv[i], 0, std::wcstoul(argv[i + 1], nullptr, 10), data.data(), size) !=
                ERROR_SUCCESS)
                result = 1;
        }
    } else {
        for (DWORD i = 0;; ++i) {
            wchar_t name[16384];
            BYTE data[65536];
            DWORD nameChars = 16384, type = 0, size = sizeof data;
            LONG st = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size);
            if (st == ERROR_NO_MORE_ITEMS) break;
            if (st != ERROR_SUCCESS) {
                result = 1;
                break;
            }
            std::wprintf(L"%ls=%lu:", name, type);
            for (DWORD b = 0; b < size; ++b) std::wprintf(L"%02x", data[b]);
            std::wprintf(L"\n");
        }
    }
    RegCloseKey(key);
    return result;
}
