// Control of the simulated registry.
//
// The setup helpers below address keys by their physical path below a root
// (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS): no view
// redirection applies, so the 32-bit view of HKLM\Software is written as
// "Software\\Wow6432Node\\...", and that of HKEY_CLASSES_ROOT\CLSID as
// "Wow6432Node\\CLSID\\...". Here HKEY_CLASSES_ROOT is the machine's classes
// key, HKLM\Software\Classes; the user's classes are below HKEY_CURRENT_USER.
// Missing keys on the way are created.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/core.h"

namespace sim {

struct RegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

void regCreateKey(HKEY root, const std::u16string& path);
void regSetValue(HKEY root, const std::u16string& path, const std::u16string& name, DWORD type,
                 std::vector<BYTE> data);
// REG_SZ (or the given string type) with its terminator.
void regSetString(HKEY root, const std::u16string& path, const std::u16string& name, const std::u16string& text,
                  DWORD type = REG_SZ);
void regSetDword(HKEY root, const std::u16string& path, const std::u16string& name, DWORD value);
bool regKeyExists(HKEY root, const std::u16string& path);
std::optional<RegValue> regValue(HKEY root, const std::u16string& path, const std::u16string& name);
// The text of a string value up to its first 0 character, if the value exists.
std::optional<std::u16string> regString(HKEY root, const std::u16string& path, const std::u16string& name);
std::vector<std::u16string> regValueNames(HKEY root, const std::u16string& path);
std::vector<std::u16string> regSubKeyNames(HKEY root, const std::u16string& path);
// Access rights in `denied` are refused to every open or create of the key.
void regDenyAccess(HKEY root, const std::u16string& path, REGSAM denied);
// Registry handles opened through the seam and not yet closed.
std::size_t openRegHandles();
// The access mask (view flags included) that an open registry handle was asked
// for; none for a handle that is not open.
std::optional<REGSAM> regHandleAccess(HKEY key);

// Bytes of a UTF-16 text, with or without its terminator.
std::vector<BYTE> utf16Bytes(const std::u16string& text, bool terminator = true);

}  // namespace sim
