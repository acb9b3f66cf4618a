// UTF-16 text at the Windows boundary. The helpers keep all text as char16_t;
// on Windows wchar_t has the same size and encoding, so the seam passes the
// same memory to the platform under the platform's pointer type.
#pragma once

#include "win/types.h"

namespace win {

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 code units");
inline const wchar_t* wc(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
inline wchar_t* wc(char16_t* s) { return reinterpret_cast<wchar_t*>(s); }
inline const char16_t* uc(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }
inline char16_t* uc(wchar_t* s) { return reinterpret_cast<char16_t*>(s); }
#endif

}  // namespace win
