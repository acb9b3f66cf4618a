// The seam for OLE automation strings (BSTR): length-prefixed UTF-16 text from
// the automation allocator, given back with SysFreeString.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <oleauto.h>
#endif

namespace win {

#ifdef _WIN32
inline char16_t* SysAllocString(const char16_t* text) { return uc(::SysAllocString(wc(text))); }
inline void SysFreeString(char16_t* text) { ::SysFreeString(wc(text)); }
inline UINT SysStringLen(char16_t* text) { return ::SysStringLen(wc(text)); }
#else
// A copy of text up to its terminator; NULL for a NULL text or without memory.
char16_t* SysAllocString(const char16_t* text);
void SysFreeString(char16_t* text);
UINT SysStringLen(char16_t* text);
#endif

}  // namespace win
