// The seam for the Windows registry and environment-string expansion.
#pragma once

#include "win/types.h"
#include "win/text.h"

namespace win {

#ifdef _WIN32

inline LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM sam, PHKEY result) {
    return ::RegOpenKeyExW(key, wc(subKey), options, sam, result);
}
inline LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* className, DWORD options,
                            REGSAM sam, SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition) {
    return ::RegCreateKeyExW(key, wc(subKey), reserved, wc(className), options, sam, security, result, disposition);
}
inline LONG RegCloseKey(HKEY key) { return ::RegCloseKey(key); }
inline LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    return ::RegQueryValueExW(key, wc(name), reserved, type, data, size);
}
inline LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    return ::RegSetValueExW(key, wc(name), reserved, type, data, size);
}
inline LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved,
                          char16_t* className, DWORD* classChars, FILETIME* lastWrite) {
    return ::RegEnumKeyExW(key, index, wc(name), nameChars, reserved, wc(className), classChars, lastWrite);
}
// The old form of the enumeration: the name buffer's size in characters, by value.
inline LONG RegEnumKeyW(HKEY key, DWORD index, char16_t* name, DWORD nameChars) {
    return ::RegEnumKeyW(key, index, wc(name), nameChars);
}
inline LONG RegQueryInfoKeyW(HKEY key, char16_t* className, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                             DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars,
                             DWORD* maxValueBytes, DWORD* securityBytes, FILETIME* lastWrite) {
    return ::RegQueryInfoKeyW(key, wc(className), classChars, reserved, subKeys, maxSubKeyChars, maxClassChars,
                              values, maxValueNameChars, maxValueBytes, securityBytes, lastWrite);
}
inline LONG RegDeleteValueW(HKEY key, const char16_t* name) { return ::RegDeleteValueW(key, wc(name)); }
inline LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type,
                          BYTE* data, DWORD* dataBytes) {
    return ::RegEnumValueW(key, index, wc(name), nameChars, reserved, type, data, dataBytes);
}
inline LONG RegDeleteKeyW(HKEY key, const char16_t* subKey) { return ::RegDeleteKeyW(key, wc(subKey)); }
inline DWORD ExpandEnvironmentStringsW(const char16_t* source, char16_t* target, DWORD targetChars) {
    return ::ExpandEnvironmentStringsW(wc(source), wc(target), targetChars);
}

#else

LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM sam, PHKEY result);
LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, char16_t* className, DWORD options, REGSAM sam,
                     SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved, char16_t* className,
                   DWORD* classChars, FILETIME* lastWrite);
LONG RegEnumKeyW(HKEY key, DWORD index, char16_t* name, DWORD nameChars);
LONG RegQueryInfoKeyW(HKEY key, char16_t* className, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars,
                      DWORD* maxValueBytes, DWORD* securityBytes, FILETIME* lastWrite);
LONG RegDeleteValueW(HKEY key, const char16_t* name);
LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataBytes);
LONG RegDeleteKeyW(HKEY key, const char16_t* subKey);
DWORD ExpandEnvironmentStringsW(const char16_t* source, char16_t* target, DWORD targetChars);

#endif

}  // namespace win
