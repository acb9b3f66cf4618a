// The seam for the profile-string functions that read and write one value of
// an initialization file (such as a folder's desktop.ini).
#pragma once

#include "win/types.h"
#include "win/text.h"

namespace win {

#ifdef _WIN32

inline DWORD GetPrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                      char16_t* buffer, DWORD chars, const char16_t* file) {
    return ::GetPrivateProfileStringW(wc(section), wc(key), wc(fallback), wc(buffer), chars, wc(file));
}
inline BOOL WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                       const char16_t* file) {
    return ::WritePrivateProfileStringW(wc(section), wc(key), wc(value), wc(file));
}

#else

DWORD GetPrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* fallback,
                               char16_t* buffer, DWORD chars, const char16_t* file);
BOOL WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                const char16_t* file);

#endif

}  // namespace win
